import type { MapScene } from '$runtime/map-scene';

/** The map scene the editor works on (the runtime's scene; tests may hand a part of it). */
export type MapSceneLike = MapScene;
