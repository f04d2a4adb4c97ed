// The game container: the page component a game runs in, and the HTML overlay drawn over it.
export { default as GameContainer } from './GameContainer.svelte';
export { default as GameHost } from './GameHost.svelte';
export { default as InGameUi } from './InGameUi.svelte';
export * from './container-seams';
export * from './game-controls';
export * from './image-placement';
export * from './links';
export * from './touch-controls';
