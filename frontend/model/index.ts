// The story model: document types and factories, maps, schema migrations and the model stores.
export * from './actions';
export * from './art';
export * from './game-handle';
export * from './ids';
export * from './map';
export * from './migrations';
export * from './schema-version';
export * from './story';
export * from './stores/active-map';
export * from './stores/asset-stores';
export * from './stores/in-game-characters';
export * from './stores/in-game-images';
export * from './stores/map-actions';
export * from './stores/map-story-events';
export * from './stores/scene-snapshots';
export * from './stores/story-maps';
export { storyStore, currentStory, editStory } from './stores/story-store';
