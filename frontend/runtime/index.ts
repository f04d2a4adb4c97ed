// The game runtime: app modes, start-up and restart, asset URLs, music, the loading and map scenes,
// dialogue and choices with their on-screen boxes, the seams through which the terrain, actors and map editor plug in, and the
// action system.
export * from './app-mode';
export { appState } from './app-state.svelte';
export * from './asset-urls';
export * from './dialogue';
export * from './game-seams';
export * from './game-size';
export * from './game-stores';
export * from './loading-scene';
export * from './map-scene';
export * from './markers';
export * from './music-manager';
export * from './overlay';
export * from './runtime-variables';
export * from './scene-seams';
export * from './start-game';
export * from './start-map';
export * from './story-game';
export * from './ui-scene';
export * from './actions';
export * from './plugins';
export * from './saves';
