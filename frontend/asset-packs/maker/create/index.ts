// The maker's create dialogs. Each is mounted once and opened by `open(preset?)` through `bind:this`.
export { default as MakerCreateAnimationsDialog } from './MakerCreateAnimationsDialog.svelte';
export { default as MakerCreateAudioDialog } from './MakerCreateAudioDialog.svelte';
export { default as MakerCreateAutotileDialog } from './MakerCreateAutotileDialog.svelte';
export { default as MakerCreateImageDialog } from './MakerCreateImageDialog.svelte';
export { default as MakerCreateMapObjectDialog } from './MakerCreateMapObjectDialog.svelte';
export { default as MakerCreateTilesetDialog } from './MakerCreateTilesetDialog.svelte';
export { default as MakerCreateDialogs } from './MakerCreateDialogs.svelte';
export * from './maker-record-target';
export * from './maker-create-texts';
