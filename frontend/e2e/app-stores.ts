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
