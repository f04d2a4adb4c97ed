// The dialogue and choices boxes drawn over the game, and what they are built from.
export { default as ChoicesBox } from './ChoicesBox.svelte';
export { default as DialogueBox } from './DialogueBox.svelte';
export * from './layout-css';
export * from './paginate';
export { setStripPreviewComponent, stripPreviewComponent, type StripPreviewProps } from './strip-preview';
