import { writable } from 'svelte/store';

/** The games' global sound volume, 0..1: kept across restarts, shown by the in-game menu. */
export const gameVolume = writable(1);
