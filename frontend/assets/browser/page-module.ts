// What the assets page loads when it is first shown: the page and its detail editors.
export { default as ProjectAssetsPage } from './ProjectAssetsPage.svelte';
export { installDetailEditors } from './detail-editor-set';
