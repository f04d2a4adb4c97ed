// The parameter form of the action page, its input registry and the simple value inputs.
export * from './input-registry';
export * from './parameter-values';
export { default as ActionParameterForm } from './ActionParameterForm.svelte';
export { default as TypedValueInput } from './TypedValueInput.svelte';
export { default as VariableSelect } from './VariableSelect.svelte';
export { default as VariableValueInput } from './VariableValueInput.svelte';
export { default as InMapNpcSelect } from './InMapNpcSelect.svelte';
export { default as InMapImageSelect } from './InMapImageSelect.svelte';
export { default as InMapStoryEventSelect } from './InMapStoryEventSelect.svelte';
