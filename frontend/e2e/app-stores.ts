/**
 * Reaches the running editor's own stores from a test: the modules the page has already loaded
 * are imported again by their URLs, which gives the same module instances, and the store holding
 * the open story is recognised by its value. Nothing of this is part of the editor's build.
 */

/** Page-side source: finds the story store among the loaded modules and keeps it on `window`. */
export const findStoryStoreSource = `
async (storyName) => {
	const urls = [
		...performance.getEntriesByType('resource').map((entry) => entry.name),
		...Array.from(document.querySelectorAll('link[rel="modulepreload"]'), (link) => link.href)
	].filter((name) => /\\/_app\\/immutable\\/.*\\.js$/.test(name));
	for (const url of new Set(urls)) {
		let module;
		try {
			module = await import(url);
		} catch {
			continue;
		}
		for (const value of Object.values(module)) {
			if (!value || typeof value.subscribe !== 'function' || typeof value.set !== 'function') continue;
			let current;
			try {
				value.subscribe((v) => (current = v))();
			} catch {
				continue;
			}
			if (current && typeof current === 'object' && current.storyName === storyName && Array.isArray(current.maps)) {
				window.__qmStoryStore = value;
				return true;
			}
		}
	}
	return false;
}`;

/** Page-side source: renames the open story through the store (an in-place edit, as editors make). */
export const renameStorySource = `
(name) => {
	const store = window.__qmStoryStore;
	let story;
	store.subscribe((v) => (story = v))();
	story.storyName = name;
	store.set(story);
}`;

/**
 * Page-side source: finds the running editor's story-maps store (the object that finds and
 * replaces map records) among the loaded modules and keeps it on `window.__qmStoryMaps`.
 */
export const findStoryMapsSource = `
async () => {
	const urls = [
		...performance.getEntriesByType('resource').map((entry) => entry.name),
		...Array.from(document.querySelectorAll('link[rel="modulepreload"]'), (link) => link.href)
	].filter((name) => /\\/_app\\/immutable\\/.*\\.js$/.test(name));
	for (const url of new Set(urls)) {
		let module;
		try {
			module = await import(url);
		} catch {
			continue;
		}
		for (const value of Object.values(module)) {
			if (
				value &&
				typeof value === 'object' &&
				typeof value.updateMap === 'function' &&
				typeof value.findMap === 'function' &&
				typeof value.addMap === 'function'
			) {
				window.__qmStoryMaps = value;
				return true;
			}
		}
	}
	return false;
}`;

/**
 * Page-side source (after \`findStoryMapsSource\`): sets one terrain cell of a map's first layer
 * and writes the map back as the map editor does after a stroke (the grid changed in place, a
 * new record for the map).
 */
export const paintCellSource = `
(mapId, x, y, value) => {
	const maps = window.__qmStoryMaps;
	const map = maps.findMap(mapId);
	const grid = map.terrainLayers[0].terrainGrid;
	(grid[x] ??= {})[y] = value;
	maps.updateMap({ ...map });
}`;

/**
 * Page-side source: finds the running editor's active-map store (the object that switches maps and
 * answers the shown scene) among the loaded modules and keeps it on `window.__qmActiveMap`.
 */
export const findActiveMapSource = `
async () => {
	const urls = [
		...performance.getEntriesByType('resource').map((entry) => entry.name),
		...Array.from(document.querySelectorAll('link[rel="modulepreload"]'), (link) => link.href)
	].filter((name) => /\\/_app\\/immutable\\/.*\\.js$/.test(name));
	for (const url of new Set(urls)) {
		let module;
		try {
			module = await import(url);
		} catch {
			continue;
		}
		for (const value of Object.values(module)) {
			if (
				value &&
				typeof value === 'object' &&
				typeof value.switchMap === 'function' &&
				typeof value.getLastActiveMapId === 'function' &&
				'scene' in value
			) {
				window.__qmActiveMap = value;
				return true;
			}
		}
	}
	return false;
}`;

/**
 * Page-side source (after \`findActiveMapSource\`): the map scenes of the running game that have
 * a map editor, with the tool each has active.
 */
export const editorScenesSource = `
() => {
	const shown = window.__qmActiveMap.scene;
	if (!shown) return [];
	return shown.game.scene
		.getScenes(false)
		.filter((scene) => scene.toolsController)
		.map((scene) => ({ key: scene.sys.settings.key, tool: scene.toolsController.toolManager.activeToolId }));
}`;

/**
 * Page-side source (after \`findActiveMapSource\`): the viewport position of the centre of map
 * tile (x, y) of the shown scene.
 */
export const tileToViewportSource = `
(x, y) => {
	const scene = window.__qmActiveMap.scene;
	const size = scene.map.tileSize;
	const camera = scene.cameras.main;
	const world = camera.getWorldPoint(0, 0);
	const sx = ((x + 0.5) * size - world.x) * camera.zoom;
	const sy = ((y + 0.5) * size - world.y) * camera.zoom;
	const canvas = scene.game.canvas;
	const rect = canvas.getBoundingClientRect();
	return { x: rect.left + (sx * rect.width) / canvas.width, y: rect.top + (sy * rect.height) / canvas.height };
}`;

/**
 * Page-side source (after `findActiveMapSource`): the map tile of the shown scene under a viewport
 * position.
 */
export const viewportToTileSource = `
(x, y) => {
	const scene = window.__qmActiveMap.scene;
	const canvas = scene.game.canvas;
	const rect = canvas.getBoundingClientRect();
	const world = scene.cameras.main.getWorldPoint(
		((x - rect.left) * canvas.width) / rect.width,
		((y - rect.top) * canvas.height) / rect.height
	);
	const size = scene.map.tileSize;
	return { x: Math.floor(world.x / size), y: Math.floor(world.y / size) };
}`;

/**
 * Page-side source (after `findActiveMapSource`): for each map tile [x, y], whether the shown
 * scene draws a tile of the given terrain layer there.
 */
export const drawnTilesSource = `
(layerId, cells) => {
	const scene = window.__qmActiveMap.scene;
	const tilemap = scene.tilemapLayers[layerId];
	if (!tilemap) return cells.map(() => false);
	const size = scene.map.tileSize;
	return cells.map(([x, y]) =>
		tilemap.layers.some((layer) => {
			const tile = tilemap.getTileAtWorldXY((x + 0.5) * size, (y + 0.5) * size, false, undefined, layer.name);
			return !!tile && tile.index >= 0;
		})
	);
}`;
