import { writable, type Writable } from 'svelte/store';

/**
 * A store kept in local storage as JSON. It starts from the stored entry when there is a non-empty
 * one (and `accept` takes it), else from the default; every value it takes, the first included,
 * is written back. Storage failures only log: the store goes on with the value in memory.
 */
export function createPersistedStore<T>(
	key: string,
	fallback: T,
	accept: (value: unknown) => value is T = (_value): _value is T => true
): Writable<T> {
	let initial = fallback;
	try {
		const stored = localStorage.getItem(key);
		if (stored !== null && stored !== '') {
			const parsed: unknown = JSON.parse(stored);
			if (accept(parsed)) initial = parsed;
		}
	} catch (error) {
		console.error('Error reading localStorage:', error);
	}
	const store = writable(initial);
	store.subscribe((value) => {
		try {
			localStorage.setItem(key, JSON.stringify(value));
		} catch (error) {
			console.error('Error writing to localStorage:', error);
		}
	});
	return store;
}
