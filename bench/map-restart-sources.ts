/** Page-side sources of the restart benchmarks (Chromium and the real host). */

/**
 * Page-side source: finds the loaded `startGame` and keeps it on `window.__qmStartGame`. The
 * built modules' names are minified: the chunk that starts games is the one holding the message
 * "No active project folder set", and `startGame` is its export that queues a start after the
 * one before it.
 */
export const findStartGameSource = `
async () => {
	const urls = [
		...performance.getEntriesByType('resource').map((entry) => entry.name),
		...Array.from(document.querySelectorAll('link[rel="modulepreload"]'), (link) => link.href)
	].filter((name) => /\\/_app\\/immutable\\/.*\\.js$/.test(name));
	for (const url of new Set(urls)) {
		const text = await (await fetch(url)).text();
		if (!text.includes('No active project folder set')) continue;
		const module = await import(url);
		for (const value of Object.values(module)) {
			if (typeof value !== 'function') continue;
			const source = String(value);
			if (/\\.then\\(\\(\\)=>\\w+\\(\\w+,\\w+\\)\\)/.test(source) && source.includes('.catch(()=>{})')) {
				window.__qmStartGame = value;
				return true;
			}
		}
	}
	return false;
}`;

/**
 * Page-side source: resolves with the time (`performance.now()`) of the first frame that shows the
 * created scene of a map `accepts` takes, with the game element visible.
 */
export const shownSource = `
(accepts) => new Promise((resolve) => {
	const look = (time) => {
		const scene = window.__qmActiveMap.scene;
		const element = document.getElementById('game');
		if (scene?.sceneCreated && accepts(scene.scene.key) && element && getComputedStyle(element).visibility === 'visible')
			resolve(time ?? performance.now());
		else requestAnimationFrame(look);
	};
	look();
})`;

/**
 * Page-side source (after the finders): a plain `startGame` of the open story on a map; resolves
 * with the ms from the call to the first frame showing the map's created scene.
 */
export const plainStartSource = `
async (mapId) => {
	let story;
	window.__qmStoryStore.subscribe((value) => (story = value))();
	const began = performance.now();
	await window.__qmStartGame(story, { initialMapId: mapId });
	return (await (${shownSource})((key) => key === mapId)) - began;
}`;

/**
 * Page-side source (after the finders): "+ New map" → "Create map" from the map selector; resolves
 * with the new map's id and the ms from the click on "Create map" to the first frame showing its
 * created scene with the game element visible.
 */
export const createMapSource = `
async () => {
	const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
	const until = async (find) => {
		for (;;) {
			const found = find();
			if (found) return found;
			await frame();
		}
	};
	document.querySelector('[data-testid="map-selector"]').click();
	const menu = await until(() => document.querySelector('[data-testid="map-selector-menu"]'));
	const add = await until(() => Array.from(menu.querySelectorAll('button')).find((b) => b.textContent.trim() === '+ New map'));
	add.click();
	const create = await until(() =>
		Array.from(document.querySelectorAll('#create-map-modal button')).find((b) => b.textContent.trim() === 'Create map' && b.offsetParent)
	);
	let story;
	window.__qmStoryStore.subscribe((value) => (story = value))();
	const before = story.maps.map((map) => map.id);
	const shown = (${shownSource})((key) => !before.includes(key));
	const began = performance.now();
	create.click();
	const at = await shown;
	return { ms: at - began, mapId: window.__qmActiveMap.scene.scene.key };
}`;
