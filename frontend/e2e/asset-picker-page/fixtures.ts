/** The test page's story: pictures, sounds and animations as data URLs drawn here. */
import type { AnimationAsset, Story } from '$model';

const swatches = new Map<string, string>();

/** A 16 × 16 picture of one colour. */
export function swatch(colour: string): string {
	let url = swatches.get(colour);
	if (!url) {
		const canvas = document.createElement('canvas');
		canvas.width = canvas.height = 16;
		const context = canvas.getContext('2d')!;
		context.fillStyle = colour;
		context.fillRect(0, 0, 16, 16);
		url = canvas.toDataURL('image/png');
		swatches.set(colour, url);
	}
	return url;
}

/** A strip of 16 px frames, one colour each. */
export function strip(colours: string[]): string {
	const canvas = document.createElement('canvas');
	canvas.width = 16 * colours.length;
	canvas.height = 16;
	const context = canvas.getContext('2d')!;
	colours.forEach((colour, index) => {
		context.fillStyle = colour;
		context.fillRect(index * 16, 0, 16, 16);
	});
	return canvas.toDataURL('image/png');
}

/** Half a second of a quiet tone as a WAV data URL. */
export function tone(): string {
	const rate = 8000;
	const samples = rate / 2;
	const bytes = new Uint8Array(44 + samples);
	const view = new DataView(bytes.buffer);
	const text = (offset: number, value: string) =>
		[...value].forEach((char, i) => view.setUint8(offset + i, char.charCodeAt(0)));
	text(0, 'RIFF');
	view.setUint32(4, 36 + samples, true);
	text(8, 'WAVE');
	text(12, 'fmt ');
	view.setUint32(16, 16, true);
	view.setUint16(20, 1, true);
	view.setUint16(22, 1, true);
	view.setUint32(24, rate, true);
	view.setUint32(28, rate, true);
	view.setUint16(32, 1, true);
	view.setUint16(34, 8, true);
	text(36, 'data');
	view.setUint32(40, samples, true);
	for (let i = 0; i < samples; i++)
		bytes[44 + i] = 128 + Math.round(20 * Math.sin((i / rate) * 2 * Math.PI * 440));
	let binary = '';
	bytes.forEach((byte) => (binary += String.fromCharCode(byte)));
	return `data:audio/wav;base64,${btoa(binary)}`;
}

const words = ['Castle', 'Meadow', 'Forest', 'River', 'Tower', 'Harbor', 'Desert', 'Valley'];

/** What the create dialog of the tests was opened with. */
export const dialogCalls: { open: boolean; hidden: boolean; showRoles: boolean }[] = [];

function animation(
	id: string,
	name: string,
	url: string,
	extra: Partial<AnimationAsset> = {}
): AnimationAsset {
	return { id, name, url, frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0, ...extra };
}

/** The page's story; `imageCount` pictures named after places ("Castle 0", "Meadow 1", ...) when given. */
export function pickerStory(base: Story, imageCount: number | null): Story {
	const walk = strip(['#dc2626', '#16a34a', '#2563eb', '#ca8a04']);
	const images =
		imageCount === null
			? [
					{ id: 'cat', name: 'Cat', url: swatch('#f97316') },
					{ id: 'castle', name: 'Castle', url: swatch('#64748b') },
					{ id: 'dog', name: 'Dog', url: swatch('#a16207') },
					{ id: 'sky', name: 'Sky', url: swatch('#38bdf8') },
					{ id: 'portrait', name: 'Portrait', url: swatch('#e11d48'), hidden: true },
					{
						id: 'packed',
						name: 'Crate',
						url: swatch('#854d0e'),
						metadata: { packName: 'Dungeon Kit', author: 'Ada', license: 'CC0' }
					}
				]
			: Array.from({ length: imageCount }, (_, i) => ({
					id: `img${i}`,
					name: `${words[i % words.length]} ${i}`,
					url: swatch(`hsl(${(i * 37) % 360} 70% 50%)`)
				}));
	const sound = tone();
	return {
		...base,
		images,
		audio: [
			{ id: 'chime', name: 'Chime', key: sound },
			{ id: 'creak', name: 'Door creak', key: sound },
			{ id: 'boom', name: 'Boom', key: sound }
		],
		animations: [
			animation('fire', 'Fire', walk),
			...Array.from({ length: 149 }, (_, i) =>
				animation(`walk${i}`, `Walk ${String(i).padStart(3, '0')}`, walk)
			)
		],
		characters: [{ id: 'bob', name: 'Bob', key: 'bob', description: '', animations: ['walk7', 'walk120'] }],
		player: { ...base.player, animations: ['fire'], animationSet: {} }
	};
}
