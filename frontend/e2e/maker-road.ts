/**
 * The pictures and checks of the asset pack maker's whole road (make a pack, save it, import it into
 * a project, play its NPC), shared by the Chromium and the real-host tests: a rock picture, a
 * walking sheet of four 4-frame rows (down, left, right, up), a Wang terrain source and its sheet,
 * and the reading of a saved `.qmpack` file.
 */
import JSZip from 'jszip';
import { expect } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../asset-packs/pack-writer';
import { syntheticSourcePng } from './autotile-page/source-png';

export const roadPackName = 'Road Pack';
export const roadDetails = {
	name: roadPackName,
	description: 'A rock, a walker and sand.',
	author: 'Ann',
	license: 'CC0'
};

export const rockPng = pngFrom(16, 16, (x: number, y: number) => [120 + x, 110 + y, 130, 255]);

export const walkRows = ['down', 'left', 'right', 'up'] as const;
export type WalkRow = (typeof walkRows)[number];

/** Four rows of four 16 px frames: walking down, left, right and up, each frame its own colour. */
export const walkSheetPng = pngFrom(64, 64, (x: number, y: number) => [
	40 + Math.floor(x / 16) * 50,
	40 + Math.floor(y / 16) * 50,
	200,
	255
]);

/** One row of the walking sheet as a strip of its own. */
export const walkStripPng = (row: number) =>
	pngFrom(64, 16, (x: number) => [40 + Math.floor(x / 16) * 50, 40 + row * 50, 200, 255]);

/** A Wang terrain source of 16 px tiles, and a 12 x 4 sheet standing for the one made from it. */
export const sandSourcePng = syntheticSourcePng(16, 4);
export const sandSheetPng = pngFrom(192, 64, (x: number, y: number) => [
	200,
	170 + Math.floor(x / 16),
	90 + Math.floor(y / 16) * 20,
	255
]);

/**
 * A pack holding what the road's pack holds (the rock, the animated walker, the sand autotile),
 * written by the pack writer: brought into the maker through its "Import" when the pack is not
 * made with the create dialogs.
 */
export async function roadSourcePack(): Promise<Uint8Array> {
	const strips = walkRows.map((row) => ({
		id: `animation-walker-${row}`,
		name: `walker_${row}`,
		url: `walker-${row}.png`,
		frameWidth: 16,
		frameHeight: 16,
		frameRate: 8,
		margin: 0,
		spacing: 0
	}));
	const files: Record<string, Uint8Array> = {
		'rock.png': rockPng,
		'sand-source.png': sandSourcePng,
		'sand-sheet.png': sandSheetPng,
		...Object.fromEntries(walkRows.map((row, index) => [`walker-${row}.png`, walkStripPng(index)]))
	};
	const { blob } = await exportAssetPack(
		{
			meta: { name: 'Road Source' },
			assets: {
				images: [{ id: 'image-rock', name: 'Rock', url: 'rock.png' }],
				animations: strips,
				autotiles: [
					{
						id: 'autotile-sand',
						name: 'Sand',
						tileSize: 16,
						terrainSrc: 'sand-source.png',
						autoTilesetSrc: 'sand-sheet.png',
						terrainMode: 'wang'
					}
				],
				npcs: [
					{
						id: 'npc-walker',
						name: 'Walker',
						key: 'walker',
						description: '',
						animations: strips.map((strip) => strip.id),
						animationSet: Object.fromEntries(walkRows.map((row) => [row, `animation-walker-${row}`])),
						portraits: [],
						dialogueSoundProfiles: []
					}
				]
			}
		},
		{ readFile: async (key) => files[key] ?? null }
	);
	return new Uint8Array(await blob.arrayBuffer());
}

export interface SavedRoadPack {
	manifest: {
		name: string;
		author?: string;
		description?: string;
		license?: string;
		assets: {
			images: { id: string; name: string; url: string }[];
			animations: { id: string; name: string; url: string; frameWidth: number }[];
			autotiles: { id: string; name: string; terrainSrc: string; autoTilesetSrc: string }[];
			npcs: { id: string; name: string; animations: string[]; animationSet: Record<string, string> }[];
		};
	};
	/** A file of the pack by its reference in the manifest. */
	file(reference: string): Promise<Uint8Array | null>;
}

/**
 * Reads a saved pack and checks what the road put in it: its details, the rock with its picture,
 * the walker with a walking strip per direction, and the sand autotile with both its pictures.
 */
export async function expectRoadPack(bytes: Uint8Array): Promise<SavedRoadPack> {
	const zip = await JSZip.loadAsync(bytes);
	const manifestPath = Object.keys(zip.files).find((path) => /(^|\/)pack\.json$/.test(path));
	expect(manifestPath).toBeDefined();
	const folder = manifestPath!.slice(0, -'pack.json'.length);
	const manifest = JSON.parse(await zip.file(manifestPath!)!.async('string')) as SavedRoadPack['manifest'];
	const file = async (reference: string) => {
		const entry = zip.file(folder + reference);
		return entry ? entry.async('uint8array') : null;
	};
	expect(manifest).toMatchObject(roadDetails);

	const [rock] = manifest.assets.images.filter((image) => image.name === 'Rock');
	expect(rock).toBeDefined();
	expect(Buffer.from((await file(rock.url))!)).toEqual(Buffer.from(rockPng));

	const [walker] = manifest.assets.npcs.filter((npc) => npc.name === 'Walker');
	expect(walker).toBeDefined();
	for (const row of walkRows) {
		const animation = manifest.assets.animations.find((entry) => entry.id === walker.animationSet[row]);
		expect(animation, `the walker's "${row}" strip`).toMatchObject({ frameWidth: 16 });
		expect(walker.animations).toContain(animation!.id);
		expect(await file(animation!.url)).not.toBeNull();
	}

	const [sand] = manifest.assets.autotiles.filter((autotile) => autotile.name === 'Sand');
	expect(sand).toBeDefined();
	expect(await file(sand.terrainSrc)).not.toBeNull();
	expect(await file(sand.autoTilesetSrc)).not.toBeNull();
	return { manifest, file };
}
