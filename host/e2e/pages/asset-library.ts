// Test page for the real-host tests: the asset registry, the strip builder and the asset URLs of
// the desktop editor, on the real page bridge and the real asset scheme.
import { listAssetFiles, uploadAsset } from '$assets/registry';
import {
	browserAudioContext,
	DialogueSoundPreview,
	fetchAudioBytes,
	type PreviewAudioContext
} from '$assets/sound-profiles/sound-preview';
import { buildAnimationStrip } from '$assets/strips/build-animation-strip';
import { loadAssetUrl } from '$runtime/asset-urls';
import { installProjectFileAccess } from '$shell/workspace/project-files';

/** The colour at the centre of every frame of a strip, left to right (the canvas must be readable). */
async function frameColours(strip: Blob, frame: number): Promise<number[][]> {
	const url = URL.createObjectURL(strip);
	try {
		const image = new Image();
		await new Promise((loaded, failed) => {
			image.onload = loaded;
			image.onerror = () => failed(new Error('the strip does not decode'));
			image.src = url;
		});
		const canvas = document.createElement('canvas');
		canvas.width = image.naturalWidth;
		canvas.height = image.naturalHeight;
		const context = canvas.getContext('2d')!;
		context.drawImage(image, 0, 0);
		const colours: number[][] = [];
		for (let x = frame / 2; x < canvas.width; x += frame) {
			colours.push(Array.from(context.getImageData(x, frame / 2, 1, 1).data));
		}
		return colours;
	} finally {
		URL.revokeObjectURL(url);
	}
}

/**
 * Types `text` through a one-sound profile with the typing-sound preview on the page's own audio
 * context, the sound read from the project's assets folder; answers how many sounds started, the
 * decoded sound's length and whether the preview was seen playing.
 */
async function playTypingPreview(folder: string, reference: string, text: string) {
	let decodedSeconds = 0;
	let started = 0;
	let sawPlaying = false;
	const createContext = (): PreviewAudioContext | null => {
		const context = browserAudioContext();
		if (!context) return null;
		const decode = context.decodeAudioData.bind(context);
		context.decodeAudioData = async (bytes) => {
			const buffer = (await decode(bytes)) as AudioBuffer;
			decodedSeconds = buffer.duration;
			return buffer;
		};
		const createSource = context.createBufferSource.bind(context);
		context.createBufferSource = () => {
			const source = createSource();
			const start = source.start.bind(source);
			source.start = () => {
				started++;
				start();
			};
			return source;
		};
		return context;
	};
	const preview = new DialogueSoundPreview(
		{ createContext, resolveUrl: (key) => loadAssetUrl(key, folder), fetchBytes: fetchAudioBytes },
		(state) => (sawPlaying ||= state.playing)
	);
	const profile = { id: 'p', name: 'Blip', key: 'blip', audioIds: ['a1'], characterInterval: 2 };
	await preview.toggle(profile, [{ id: 'a1', name: 'Blip', key: reference }], text);
	await new Promise((done) => setTimeout(done, 24 * (text.length + 4)));
	const playingAtEnd = preview.playing;
	preview.dispose();
	return { started, decodedSeconds, sawPlaying, playingAtEnd };
}

installProjectFileAccess();
(window as unknown as Record<string, unknown>).qmAssetLibrary = {
	uploadAsset,
	listAssetFiles,
	loadAssetUrl,
	buildAnimationStrip,
	frameColours,
	playTypingPreview
};
