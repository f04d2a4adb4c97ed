/** Packs held in memory and an in-memory assets folder, for the import tests. */
import { vi } from 'vitest';
import { deepCopy, defaultStory, storyStore, type Story } from '$model';
import { validatePackManifest } from '../pack-manifest';
import { packCollectionKeys, type ParsedAssetPack } from '../pack-format';
import { setPackImportStorage, type PackImportStorage } from '../pack-import';

/** A read pack of the given records and files (text content), without a ZIP in between. */
export function packOf(
	assets: Record<string, unknown[]>,
	files: Record<string, string> = {},
	meta: Record<string, unknown> = {}
): ParsedAssetPack {
	const manifest = validatePackManifest({
		formatVersion: 2,
		name: 'Forest Pack',
		author: 'Ann',
		license: 'CC0',
		...meta,
		// The given collections first, in their order; the others empty after them.
		assets: {
			...assets,
			...Object.fromEntries(packCollectionKeys.filter((key) => !(key in assets)).map((key) => [key, []]))
		}
	});
	return {
		manifest,
		files: new Map(Object.entries(files).map(([path, text]) => [path, new TextEncoder().encode(text)])),
		blobUrls: new Map(),
		warnings: []
	};
}

/** A new project story in the story store, with the given records. */
export function openStory(records: Partial<Story> = {}): Story {
	const story = { ...deepCopy(defaultStory), images: [], audio: [], ...deepCopy(records) } as Story;
	storyStore.set(story);
	return story;
}

/** An in-memory assets folder as the import's storage; `restore` puts the facade back. */
export function memoryAssets(initial: string[] = []) {
	const files = new Map<string, Uint8Array>(initial.map((name) => [name, new Uint8Array()]));
	const storage = {
		files,
		listAssets: vi.fn(async () => [...files.keys()]),
		writeAsset: vi.fn(async (_folder: string, name: string, data: unknown) => {
			files.set(name, data as Uint8Array);
		})
	} satisfies PackImportStorage & { files: Map<string, Uint8Array> };
	const restore = setPackImportStorage(storage);
	return { ...storage, restore };
}
