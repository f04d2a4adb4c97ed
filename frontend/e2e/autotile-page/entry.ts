/**
 * The autotile test page: the sheet generator over synthetic sources and the two template images,
 * and the autotile editor and the create dialog over a small story whose asset files live in
 * memory. `window.__autotilePage` gives the generator's results as pixels, the story and the files.
 */
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { setAssetFileStorage, uploadAsset } from '$assets/registry';
import { generateAutotileSheet } from '$assets/autotiles/generate-autotile-sheet';
import { terrainModeChoices } from '$assets/autotiles/templates';
import type { Story } from '$model';
import { storyStore } from '$model/stores/story-store';
import { storyWithMaps } from '$model/testing/fake-game';
import { installGameSeams, gameSeams } from '$runtime/game-seams';
import { setAssetAccess } from '$shell/widgets/asset-access';
import Page from './Page.svelte';
import { drawSource, pixelsOf, pngBlob } from './source';

export const folder = 'qm_0a1b2c3d_autotiles';

/** The project's asset files, by name, and an object URL for each. */
const files = new Map<string, Blob>();
const urls = new Map<string, string>();
function urlOf(name: string): string | null {
	const blob = files.get(name);
	if (!blob) return null;
	if (!urls.has(name)) urls.set(name, URL.createObjectURL(blob));
	return urls.get(name)!;
}

async function lookUp(name: string): Promise<string | null> {
	return urlOf(name);
}

setAssetFileStorage({
	listAssets: async () => [...files.keys()],
	writeAsset: async (_folder, name, data) => {
		files.set(name, data instanceof Blob ? data : new Blob([data as BlobPart]));
	}
});
installGameSeams({
	projectAssets: {
		...gameSeams.projectAssets,
		activeProjectFolder: () => folder,
		listAssetFiles: async () => [...files.keys()],
		getAssetUrl: async (_folder, reference) => lookUp(reference)
	}
});
setAssetAccess({
	loadAssetUrl: async (reference) => (/^(data|blob):/.test(reference) ? reference : lookUp(reference)),
	uploadAsset: async (target, file) => uploadAsset(target ?? folder, file)
});

async function sheetPixels(sourceUrl: string, mode: string, tileSize: number) {
	const sheets = await generateAutotileSheet(sourceUrl, mode, tileSize);
	if (!sheets.output) return { output: null, preview: null };
	return { output: await pixelsOf(sheets.output), preview: await pixelsOf(sheets.preview) };
}

const probe = {
	/** The sheet and preview of a synthetic source of `columns` x 3 tiles. */
	async synthetic(mode: string, tileSize: number, columns: number, firstTile?: [number, number, number]) {
		const url = URL.createObjectURL(await pngBlob(drawSource(tileSize, columns, firstTile)));
		try {
			return await sheetPixels(url, mode, tileSize);
		} finally {
			URL.revokeObjectURL(url);
		}
	},
	/** Several synthetic sheets generated at once (each call carries its own tile size). */
	async together(calls: [mode: string, tileSize: number, columns: number][]) {
		return Promise.all(calls.map(([mode, size, columns]) => probe.synthetic(mode, size, columns)));
	},
	/** The sheets of the template images, each in its own layout, with the templates' pixels. */
	async templates() {
		return Promise.all(
			terrainModeChoices.map(async (choice) => ({
				mode: choice.mode,
				template: await pixelsOf(choice.templateUrl),
				...(await sheetPixels(choice.templateUrl, choice.mode, 16))
			}))
		);
	},
	/** What generating from a URL gives: the sheets' lengths, or the error's message. */
	async attempt(url: string, mode: string, tileSize: number) {
		try {
			const sheets = await generateAutotileSheet(url, mode, tileSize);
			return { output: sheets.output.length, preview: sheets.preview.length };
		} catch (error) {
			return { error: error instanceof Error ? error.message : String(error) };
		}
	},
	/** Puts a synthetic source into the project's files under a name. */
	async addSource(name: string, tileSize: number, columns: number) {
		files.set(name, await pngBlob(drawSource(tileSize, columns)));
	},
	story: (): Story => JSON.parse(JSON.stringify(get(storyStore))),
	fileNames: () => [...files.keys()],
	/** The pixels of a project file or a loadable URL. */
	pixelsOf: (reference: string) => pixelsOf(urlOf(reference) ?? reference)
};

export type AutotilePageProbe = typeof probe;

declare global {
	interface Window {
		__autotilePage?: AutotilePageProbe;
	}
}

async function start() {
	await probe.addSource('asset-src-grass.png', 16, 5);
	await probe.addSource('asset-src-sand.png', 16, 2);
	const older = await generateAutotileSheet(urlOf('asset-src-sand.png')!, 'rpgmaker', 16);
	const story = storyWithMaps({ id: 'meadow', tileSize: 16 });
	story.terrains = [
		{
			id: 'grass',
			name: 'Grass',
			tileSize: 16,
			terrainSrc: 'asset-src-grass.png',
			autoTilesetSrc: 'autotile-first-blob',
			terrainMode: 'wang'
		},
		{
			id: 'sand',
			name: 'Sand',
			tileSize: 16,
			terrainSrc: 'asset-src-sand.png',
			autoTilesetSrc: older.output,
			terrainMode: 'rpgmaker'
		},
		{
			id: 'lost',
			name: 'Lost',
			tileSize: 16,
			terrainSrc: 'asset-gone.png',
			autoTilesetSrc: 'autotile-gone-blob',
			terrainMode: 'wang'
		}
	];
	storyStore.set(story);
	mount(Page, { target: document.getElementById('app')!, props: { folder } });
	window.__autotilePage = probe;
}

void start();
