import { afterAll, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

// The stored zoom is read when the stores are first loaded.
localStorage.setItem('mapZoom', '2');
const { installMapEditorOnDemand } = await import('./on-demand');
const { sceneSeams } = await import('$runtime/scene-seams');
const { actorEditorSeam } = await import('$runtime/actors/actor-seams');
const { mapZoom, showSnapGrid } = await import('./editor-stores');

afterAll(() => localStorage.clear());

it('installs seams at boot that answer as the defaults until a game start loads the map editor', () => {
	installMapEditorOnDemand();

	const seam = sceneSeams.mapEditor;
	expect(seam.createToolsController({} as never)).toBe(null);
	expect(actorEditorSeam.areCollisionsVisible()).toBe(false);
	expect([seam.mapZoom(), seam.showSnapGrid()]).toEqual([2, true]);
	mapZoom.set(0.5);
	showSnapGrid.set(false);
	expect([seam.mapZoom(), seam.showSnapGrid()]).toEqual([0.5, false]);

	// Before the map editor is there the camera still gets its zoom, never below 0.25.
	const setZoom = vi.fn();
	seam.setEditorZoom({ cameras: { main: { setZoom } } } as never, 0.1);
	expect(setZoom).toHaveBeenCalledWith(0.25);
});
