import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
	localStorage.clear();
	vi.restoreAllMocks();
	vi.resetModules();
});

/** The zoom store as a fresh page would make it from what local storage holds. */
async function zoomFrom(stored: string | null) {
	if (stored !== null) localStorage.setItem('mapZoom', stored);
	vi.resetModules();
	const { mapZoom } = await import('./editor-stores');
	return mapZoom;
}

describe('mapZoom', () => {
	it.each([
		[null, 1],
		['', 1],
		['1.5', 1.5],
		['0', 1],
		['-2', 1],
		['"2"', 1],
		['null', 1],
		['1e999', 1],
		['{"zoom":2}', 1]
	])('starts from the stored %j as %s and writes that back', async (stored, expected) => {
		const store = await zoomFrom(stored);
		expect(get(store)).toBe(expected);
		expect(localStorage.getItem('mapZoom')).toBe(JSON.stringify(expected));
	});

	it('logs unreadable JSON, keeps the default and stores every new value', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const store = await zoomFrom('{not json');
		expect(get(store)).toBe(1);
		expect(error).toHaveBeenCalledWith('Error reading localStorage:', expect.any(SyntaxError));
		store.set(0.75);
		expect(localStorage.getItem('mapZoom')).toBe('0.75');
	});

	it('goes on in memory when local storage refuses writes', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
			throw new DOMException('full', 'QuotaExceededError');
		});
		const store = await zoomFrom(null);
		store.set(2);
		expect(get(store)).toBe(2);
		expect(error).toHaveBeenCalledWith('Error writing to localStorage:', expect.any(DOMException));
	});
});
