// The dialogue script editor: highlighting, its own undo history and "@" command completion.
export * from './completion';
export * from './script-markup';
export * from './text-edit-history';
export { registerDialogueScriptEditor } from './register';
export { default as CommandAutocomplete } from './CommandAutocomplete.svelte';
export { default as DialogueScriptEditor } from './DialogueScriptEditor.svelte';
