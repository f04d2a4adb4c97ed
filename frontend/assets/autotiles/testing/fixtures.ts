/**
 * What the autotile component tests stand on: project files in memory (their lookups can be held
 * back like a slow disk), the story with a few autotiles, and a controllable sheet generator.
 */
import { vi } from 'vitest';
import type { AutotileAsset } from '$model/story';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { gameSeams, installGameSeams } from '$runtime/game-seams';
import { setAssetAccess } from '$shell/widgets/asset-access';
import { setAssetFileStorage, uploadAsset } from '../../registry/asset-files';
import type { AutotileSheets } from '../generate-autotile-sheet';

export const folder = 'qm_0a1b2c3d_tiles';

/** A sheet the fake generator answers: its data URL names the source, mode and size. */
export function fakeSheets(url: string, mode: string, size: number): AutotileSheets {
	const tag = btoa(`${url}|${mode}|${size}`);
	return { output: `data:image/png;base64,${tag}`, preview: `data:image/png;base64,preview-${tag}` };
}

export function projectFiles(names: string[]) {
	const files = new Map<string, Blob>(names.map((name) => [name, new Blob(['png'])]));
	const written: string[] = [];
	let failWrites: string | null = null;
	const restoreStorage = setAssetFileStorage({
		listAssets: async () => [...files.keys()],
		writeAsset: async (_folder, name, data) => {
			if (failWrites) throw new Error(failWrites);
			written.push(name);
			files.set(name, data as Blob);
		}
	});
	const restoreGame = installGameSeams({
		projectAssets: {
			...gameSeams.projectAssets,
			getAssetUrl: async (_folder, reference) => (files.has(reference) ? `blob:${reference}` : null)
		}
	});
	setAssetAccess({ uploadAsset: async (target, file) => uploadAsset(target ?? folder, file) });
	return {
		files,
		written,
		failWritesWith(message: string | null) {
			failWrites = message;
		},
		restore() {
			restoreStorage();
			restoreGame();
		}
	};
}

export const grass: AutotileAsset = {
	id: 'grass',
	name: 'Grass',
	tileSize: 16,
	terrainSrc: 'asset-src-grass.png',
	autoTilesetSrc: 'autotile-old-blob',
	terrainMode: 'wang'
};

/** A story with one 16 px map and the given autotiles. */
export function storyWith(...terrains: AutotileAsset[]) {
	const story = storyWithMaps({ id: 'meadow', tileSize: 16 });
	story.terrains = structuredClone(terrains);
	resetModel(story);
	return story;
}

/** Generator calls that finish only when the test says so, in any order. */
export function deferredGenerator(mock: ReturnType<typeof vi.fn>) {
	const pending: { args: [string, string, number]; finish: () => void; fail: (error: Error) => void }[] = [];
	mock.mockImplementation(
		(url: string, mode: string, size: number) =>
			new Promise<AutotileSheets>((resolve, reject) => {
				pending.push({
					args: [url, mode, size],
					finish: () => resolve(fakeSheets(url, mode, size)),
					fail: reject
				});
			})
	);
	return pending;
}

/** Lets awaited promises and timers run, then flushes Svelte's updates. */
export async function settle(): Promise<void> {
	for (let i = 0; i < 5; i++) await new Promise((done) => setTimeout(done));
}

/** Hands a file to the upload field's file input, as choosing one in the browser does. */
export function chooseFile(root: ParentNode, name: string): void {
	const input = root.querySelector<HTMLInputElement>('input[type="file"]')!;
	Object.defineProperty(input, 'files', {
		value: [new File(['png'], name, { type: 'image/png' })],
		configurable: true
	});
	input.dispatchEvent(new Event('change', { bubbles: true }));
}
