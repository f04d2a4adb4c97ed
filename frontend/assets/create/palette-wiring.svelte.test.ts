import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, type StoryMap } from '$model';
import { activeTilesetId } from '$map-editor/editor-stores';
import { mapEditorState } from '$map-editor/map-editor-state.svelte';
import MapObjectPanel from '$map-editor/palettes/MapObjectPanel.svelte';
import TilesetPanel from '$map-editor/palettes/TilesetPanel.svelte';
import { get } from 'svelte/store';
import { registerFakeImageSuffix } from '../testing/fake-image';
import {
	button,
	click,
	dropFile,
	setUpTestProject,
	settle,
	type TestProject
} from '../testing/create-harness';
import { installCreateDialogs } from './install';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$runtime/start-game', () => ({ restartGame: vi.fn(async () => {}) }));

const map = {
	id: 'm1',
	name: 'Meadow',
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [],
	storyEvents: []
} as unknown as StoryMap;

let project: TestProject;
let uninstall = () => {};
// The dialogs load when first opened; compiling them on a busy machine can take longer than a
// wait should, so they are loaded once before the tests and the opening finds them ready.
beforeAll(async () => {
	await Promise.all([import('./CreateMapObjectDialog.svelte'), import('./CreateTilesetDialog.svelte')]);
}, 60_000);
beforeEach(() => {
	HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as never;
	project = setUpTestProject({
		maps: [map],
		terrainTilesets: [{ id: 'old', name: 'Grass', tileSize: 16, src: 'grass.png' }],
		mapObjects: [{ id: 'tree', name: 'Tree', src: 'tree.png', type: 'static', collisionBox: null }]
	});
	activeMap.setStartScene('m1');
	uninstall = installCreateDialogs();
});
afterEach(() => {
	uninstall();
	project.restore();
	activeMap.clear();
	activeTilesetId.set(null);
	vi.restoreAllMocks();
});

describe('the palettes create through the registered dialogs', () => {
	it('"+ Create object" makes a map object, lists it and selects it for placing', async () => {
		registerFakeImageSuffix('barrel.png', 16, 24);
		const root = project.mount(MapObjectPanel, {});
		await settle();
		await click(button(root, '+ Create object'));
		await vi.waitFor(() => {
			if (!root.querySelector('dialog[open]')) throw new Error('the dialog is still loading');
		});
		const dialog = root.querySelector<HTMLDialogElement>('dialog[open]')!;
		await dropFile(dialog, 'barrel.png');
		await click(button(dialog, /^Configure/));
		await click(button(dialog, 'Create map object'));
		const created = project.story().mapObjects!.find((object) => object.name === 'barrel')!;
		expect(mapEditorState.selectedMapObject).toBe(created.id);
		expect(mapEditorState.mapTool).toBe('placeMapObject');
		const card = root.querySelector<HTMLButtonElement>('button[aria-label="barrel"]');
		expect(card?.getAttribute('aria-pressed')).toBe('true');
		expect(dialog.open).toBe(false);
	});

	it('"+ Create tileset" makes a tileset of the map\'s tile size and shows it selected', async () => {
		const root = project.mount(TilesetPanel, {});
		await settle();
		expect(get(activeTilesetId)).toBe('old');
		await click(button(root, '+ Create tileset'));
		await vi.waitFor(() => {
			if (!root.querySelector('dialog[open]')) throw new Error('the dialog is still loading');
		});
		const dialog = root.querySelector<HTMLDialogElement>('dialog[open]')!;
		await dropFile(dialog, 'lava.png');
		await click(button(dialog, 'Create tileset'));
		const created = project.story().terrainTilesets!.find((tileset) => tileset.name === 'lava')!;
		expect(created.tileSize).toBe(16);
		expect(get(activeTilesetId)).toBe(created.id);
		const tab = [...root.querySelectorAll('[role="tab"]')].find(
			(entry) => entry.textContent?.trim() === 'lava'
		);
		expect(tab?.getAttribute('aria-selected')).toBe('true');
	});
});
