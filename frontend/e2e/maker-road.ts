/**
 * The pictures and checks of the asset pack maker's whole road (make a pack, save it, import it into
 * a project, play its NPC), shared by the Chromium and the real-host tests: a rock picture, a
 * walking sheet of four 4-frame rows (down, left, right, up), a Wang terrain source, and the
 * reading of a saved `.qmpack` file.
 */
import JSZip from 'jszip';
import { expect } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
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

/** The NPC editor's movement selects, by walking row. */
export const slotLabels: Record<WalkRow, string> = {
	down: 'Move Down',
	left: 'Move Left',
	right: 'Move Right',
	up: 'Move Up'
};

/** A Wang terrain source of 16 px tiles: four columns of three rows. */
export const sandSourcePng = syntheticSourcePng(16, 4);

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
