import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
// Only the cells are checked here; drawing them needs a real canvas.
vi.mock('$runtime/terrain/terrain-layers', () => ({
	rebuildTerrainLayer: vi.fn(),
	updateTerrainAround: vi.fn()
}));
import { CommandManager } from '$map-editor/command-manager.svelte';
import { LayerChangeCommand } from '$map-editor/painting/paint-commands';
import type { PaintScene } from '$map-editor/painting/terrain-paint';
import { mapStoryEvents } from '$model/stores/map-story-events';
import { storyMaps } from '$model/stores/story-maps';
import { currentStory, storyStore } from '$model/stores/story-store';
import type { Story } from '$model/story';
import { bigStory } from '$model/testing/big-story';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { setShellFetch } from '$shell/shell-api';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { serializeStory } from '$storage/layout';
import { storyBytesPending } from '$storage/story-bytes';
import { createProjectStorage } from '$storage/project-storage';
import { startAutosave } from './autosave';

let fake: FakeShell;
const requests: { operation: string; bytes: number }[] = [];

beforeAll(async () => {
	fake = await installFakeShell();
	setShellFetch(async (input, init) => {
		const bytes = init?.body instanceof Uint8Array ? init.body.byteLength : 0;
		requests.push({ operation: new URL(input).pathname.split('/').pop()!, bytes });
		return fake.fetch(input, init);
	});
});
afterAll(() => fake.dispose());

/** A stroke of the map editor on a map of the story: cells set, as one undoable command. */
function paint(history: CommandManager, mapId: string, cells: [number, number, string][]): void {
	const scene = { map: storyMaps.findMap(mapId) } as unknown as PaintScene;
	const layer = scene.map.terrainLayers[0];
	const changes = cells.map(
		([x, y, value]) =>
			[String(x), String(y), layer.terrainGrid[x]?.[y] ?? null, value] as [
				string,
				string,
				string | null,
				string
			]
	);
	history.commitAndExecute(new LayerChangeCommand(scene, layer.id, changes, []));
}

it('writes story.json byte for byte as the whole story would be written, edit after edit', async () => {
	const backend = new DesktopStorageBackend();
	const storage = createProjectStorage(() => backend);
	const folder = 'qm_0a1b2c3d_big';
	const path = `${fake.appLocalData}/projects/${folder}/story.json`;
	// The story of the save benchmark on 16 x 16 maps: the same 50 maps, a fiftieth of the bytes.
	await storage.writeStoryData(folder, bigStory({ width: 16, height: 16 }));
	storyStore.set((await storage.readStoryData(folder)) as Story);
	const whole = (await readFile(path)).byteLength;
	// Opened: no map is serialised yet.
	expect(storyBytesPending(currentStory())).toBe(true);
	let prepared: Promise<void> | null = null;
	const autosave = startAutosave(folder, {
		write: (target, story) => storage.writeStoryData(target, story),
		prepare: (target, story) => (prepared = storage.prepareStoryWrite(target, story))
	});
	// What the workspace does in the background after opening (in short tasks, see
	// story-bytes.test.ts): the maps serialised, the file as read found to hold exactly them.
	expect(prepared).not.toBeNull();
	await prepared;
	await new Promise((done) => setTimeout(done, 0)); // the autosave learns the opened content
	expect(storyBytesPending(currentStory())).toBe(false);
	const history = new CommandManager();
	const other = new CommandManager();
	const takenBack = new CommandManager();

	const steps: [string, () => void][] = [
		['a cell on map 5', () => paint(takenBack, 'map-5', [[1, 1, 'painted-sand']])],
		['that cell taken back', () => takenBack.undo()],
		['a cell on map 3', () => paint(history, 'map-3', [[5, 7, 'painted-water']])],
		[
			'cells on map 17',
			() =>
				paint(other, 'map-17', [
					[0, 0, 'rock'],
					[127, 124, 'new-terrain'],
					[64, 3, 'sand']
				])
		],
		['an event on map 42', () => void mapStoryEvents.add('map-42')],
		['undo on map 17', () => other.undo()],
		['redo on map 17', () => other.redo()],
		['another cell on map 3', () => paint(history, 'map-3', [[6, 7, 'painted-grass']])],
		['undo twice on map 3', () => (history.undo(), history.undo())],
		[
			'the story renamed in place',
			() => storyStore.set(Object.assign(currentStory(), { storyName: 'Renamed' }))
		],
		['map 9 removed', () => storyMaps.removeMap('map-9')],
		['redo on map 3', () => history.redo()]
	];
	requests.length = 0;
	const stamps: unknown[] = [];
	for (const [name, step] of steps) {
		step();
		await autosave.flush();
		const onDisk = await readFile(path, 'utf8');
		stamps.push(JSON.parse(onDisk).metadata.lastUpdated);
		// The story as the autosave stamped it: its metadata is the one on disk.
		const expected = serializeStory({ ...currentStory(), metadata: JSON.parse(onDisk).metadata });
		let differsAt = -1;
		if (onDisk !== expected) while (onDisk[++differsAt] === expected[differsAt]);
		expect(differsAt, `after ${name}: differs at ${differsAt}`).toBe(-1);
	}
	await autosave.destroy();

	// The edit taken back is saved with the time the story was opened with (it had none).
	expect(stamps.slice(0, 3).map((stamp) => typeof stamp)).toEqual(['number', 'undefined', 'number']);
	// Each save, the first after opening included, sent the changed maps and the small rest,
	// never the whole story again.
	expect(requests.map(({ operation }) => operation)).toEqual(steps.map(() => 'patch_file'));
	// A map is a fiftieth of the file: a save sends about that, never the whole file.
	expect(Math.max(...requests.map(({ bytes }) => bytes))).toBeLessThan(whole / 20);
	expect(currentStory().maps.map((map) => map.id)).not.toContain('map-9');
});
