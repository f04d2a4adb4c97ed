import { writable } from 'svelte/store';

/** Id of the terrain layer the tile tools paint into ("" until the layer panel picks one). */
export const activeTerrainLayer = writable('');
