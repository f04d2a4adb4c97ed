import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const { mapEditorState, resetMapEditorState, selectMapTool, areCollisionsVisible } =
	await import('./map-editor-state.svelte');
const { ToolManager } = await import('./tool-manager');
const { getToolEditorMode, mapToolIds } = await import('./tool-table');

afterEach(() => resetMapEditorState());

function recordingTools(log: string[], ids: string[]) {
	return Object.fromEntries(
		ids.map((id) => [
			id,
			{ activate: () => log.push(`activate ${id}`), deactivate: () => log.push(`deactivate ${id}`) }
		])
	);
}

describe('ToolManager', () => {
	it('starts with the tool the editor state names, over the initial tool given', () => {
		const log: string[] = [];
		mapEditorState.mapTool = 'tileErase';
		const manager = new ToolManager(recordingTools(log, ['panCamera', 'tileDraw', 'tileErase']), 'tileDraw');
		expect(manager.activeToolId).toBe('tileErase');
		expect(log).toEqual(['activate tileErase']);
		// The constructor does not select: the palette stays as it was.
		expect(mapEditorState.editorMode).toBe(null);
	});

	it('starts with the pan tool when no tool is named', () => {
		const log: string[] = [];
		mapEditorState.mapTool = '';
		const manager = new ToolManager(recordingTools(log, ['panCamera', 'tileDraw']), 'tileDraw');
		expect([manager.activeToolId, log]).toEqual(['panCamera', ['activate panCamera']]);
	});

	it.each([
		['an unknown id keeps the active tool', 'nonsense', [], 'panCamera', null],
		[
			'another tool switches and selects its palette',
			'tileDraw',
			['deactivate panCamera', 'activate tileDraw'],
			'tileDraw',
			'tile'
		],
		[
			'the active tool is deactivated and activated again',
			'panCamera',
			['deactivate panCamera', 'activate panCamera'],
			'panCamera',
			null
		]
	])('setActiveTool: %s', (_name, id, expectedLog, expectedTool, expectedMode) => {
		const log: string[] = [];
		const manager = new ToolManager(recordingTools(log, ['panCamera', 'tileDraw']));
		log.length = 0;
		manager.setActiveTool(id);
		expect(log).toEqual(expectedLog);
		expect(manager.activeToolId).toBe(expectedTool);
		expect(mapEditorState.mapTool).toBe(expectedTool);
		expect(mapEditorState.editorMode).toBe(expectedMode);
	});
});

describe('editor state', () => {
	it('has ten tools in build order with their palettes', () => {
		expect(mapToolIds.map((id) => [id, getToolEditorMode(id)])).toEqual([
			['tileDraw', 'tile'],
			['tileErase', 'tile'],
			['placeMapObject', 'mapObject'],
			['eraseMapObject', 'mapObject'],
			['moveMapObject', 'mapObject'],
			['drawCollision', null],
			['eraseCollision', null],
			['moveCollision', null],
			['panCamera', null],
			['pickArea', null]
		]);
		expect(getToolEditorMode('toString')).toBe(null);
	});

	it('selectMapTool takes a preferred palette, null included, over the tool table', () => {
		selectMapTool('placeMapObject');
		expect([mapEditorState.mapTool, mapEditorState.editorMode]).toEqual(['placeMapObject', 'mapObject']);
		selectMapTool('tileDraw', { preferredEditorMode: null });
		expect([mapEditorState.mapTool, mapEditorState.editorMode]).toEqual(['tileDraw', null]);
		selectMapTool('drawCollision', { preferredEditorMode: 'tile' });
		expect(mapEditorState.editorMode).toBe('tile');
	});

	it.each([
		['/editor/s/map/m', true, 'panCamera', 'map', true],
		['/editor/s/map/m', false, 'panCamera', 'map', false],
		['/editor/s/map/m', false, 'moveCollision', 'map', true],
		['/editor/s/map/m', false, 'moveCollision', 'events', false],
		['/editor/s/play', true, 'drawCollision', 'map', false],
		['/editor/s/settings', true, 'panCamera', 'map', false]
	] as const)('collisions at %s (shown %s, tool %s, tab %s): %s', (path, shown, tool, tab, expected) => {
		Object.assign(mapEditorState, { showCollisions: shown, mapTool: tool, mapEditorTab: tab });
		expect(areCollisionsVisible(mapEditorState, path)).toBe(expected);
	});
});
