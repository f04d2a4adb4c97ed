// The asset pack maker: its workspace storage, the pack being made and its pages.
export * from './project/load-maker-project';
export * from './project/maker-autosave.svelte';
export * from './project/maker-project.svelte';
export * from './project/maker-records';
export * from './workspace/install-workspace';
export * from './workspace/maker-workspace';
export * from './workspace/pick-workspace-storage';
export * from './workspace/workspace-files';
export * from './workspace/workspace-paths';
export * from './import-project';
export * from './save-pack';
export * from './license-suggestions';
export * from './maker-drop';
export * from './maker-entries';
export * from './maker-paths';
