// The event and action editor: the shared state of the action lists and the rows that show them.
export * from './action-lists';
export * from './action-clipboard.svelte';
export * from './action-selection.svelte';
export * from './action-undo.svelte';
export * from './action-commands';
export * from './action-keys';
export * from './initial-map-actions';
export { installEventEditor } from './install';
export { default as ActionClipboardKeys } from './ActionClipboardKeys.svelte';
