import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deepCopy, defaultStory, type StoryMap } from '$model';
import { storyMaps } from '$model/stores/story-maps';
import { storyStore } from '$model/stores/story-store';
import { CommandManager } from '../command-manager.svelte';
import { addLayer, deleteLayer, renameLayer, reorderLayers, type LayerScene } from './layer-edits';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
// The edits only sort and drop built layers here; no texture is made.
vi.mock('phaser', () => ({ default: {} }));

function layers(): StoryMap['terrainLayers'] {
	return storyMaps.findMap('m1')!.terrainLayers;
}

/** Paints one cell of a layer straight into the story, as a finished stroke does. */
function paint(layerId: string, row: string, column: string, value: string) {
	const map = structuredClone(storyMaps.findMap('m1')!);
	const grid = map.terrainLayers.find((layer) => layer.id === layerId)!.terrainGrid;
	grid[row] = { ...grid[row], [column]: value };
	storyMaps.updateMap(map);
}

/** A scene whose tile layers record their depth (the renderer's sorting sets it). */
function fakeScene(): LayerScene & { depths: () => Record<string, number>; destroyed: string[] } {
	const destroyed: string[] = [];
	const depth: Record<string, number> = {};
	const tilemap = (id: string) => ({
		layers: [{ tilemapLayer: { setDepth: (value: number) => (depth[id] = value) } }],
		destroy: () => destroyed.push(id)
	});
	const scene = {
		map: storyMaps.findMap('m1')!,
		tilemapLayers: Object.fromEntries(layers().map((layer) => [layer.id, tilemap(layer.id)])),
		depths: () => ({ ...depth }),
		destroyed
	};
	return scene;
}

beforeEach(() => {
	const story = deepCopy(defaultStory);
	story.maps = [
		{
			id: 'm1',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [
				{ id: 'top', name: 'Details layer', terrainGrid: {} },
				{ id: 'bottom', name: 'Ground layer', terrainGrid: { '0': { '0': 'grass' } } }
			],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		}
	];
	storyStore.set(story);
});

describe('layer edits', () => {
	it('keep cells painted after the panel read the layers (rename, reorder, add)', () => {
		paint('bottom', '1', '1', 'water');
		renameLayer('m1', 'bottom', 'Floor', null);
		paint('top', '2', '2', 'rock');
		reorderLayers('m1', ['bottom', 'top'], null);
		addLayer('m1', null);
		const now = layers();
		expect(now.slice(1).map((layer) => [layer.id, layer.name])).toEqual([
			['bottom', 'Floor'],
			['top', 'Details layer']
		]);
		expect(now[1].terrainGrid).toEqual({ '0': { '0': 'grass' }, '1': { '1': 'water' } });
		expect(now[2].terrainGrid).toEqual({ '2': { '2': 'rock' } });
	});

	it('add an empty "New layer" on top with an id of its own', () => {
		const id = addLayer('m1', null)!;
		expect(layers()[0]).toEqual({ id, name: 'New layer', terrainGrid: {} });
		expect(['top', 'bottom']).not.toContain(id);
	});

	it('sort the scene so the first layer is drawn above the others', () => {
		const scene = fakeScene();
		reorderLayers('m1', ['bottom', 'top'], scene);
		expect(scene.map.terrainLayers.map((layer) => layer.id)).toEqual(['bottom', 'top']);
		expect(scene.depths()).toEqual({ bottom: -1000000, top: -1000001 });
	});

	it('make deleting a layer one undoable command that brings back its cells and place', () => {
		const history = new CommandManager();
		deleteLayer('m1', 'bottom', null, history);
		expect(layers().map((layer) => layer.id)).toEqual(['top']);
		paint('top', '5', '5', 'sand');

		history.undo();
		expect(layers().map((layer) => layer.id)).toEqual(['top', 'bottom']);
		expect(layers()[1].terrainGrid).toEqual({ '0': { '0': 'grass' } });
		// Paint made after the delete is not lost by the undo.
		expect(layers()[0].terrainGrid).toEqual({ '5': { '5': 'sand' } });

		history.redo();
		expect(layers().map((layer) => layer.id)).toEqual(['top']);
	});

	it("drop a deleted layer's tiles from the scene and hand the scene the new record", () => {
		const scene = fakeScene();
		deleteLayer('m1', 'bottom', scene, null);
		expect(scene.destroyed).toEqual(['bottom']);
		expect(scene.tilemapLayers.bottom).toBeUndefined();
		expect(get(storyStore).maps[0]).toBe(scene.map);
	});

	it('leave the story alone for a map or layer that is gone', () => {
		const before = JSON.stringify(get(storyStore));
		deleteLayer('m1', 'nope', null, null);
		renameLayer('zz', 'top', 'x', null);
		expect(addLayer('zz', null)).toBeNull();
		expect(JSON.stringify(get(storyStore))).toBe(before);
	});
});
