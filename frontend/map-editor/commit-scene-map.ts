import { storyMaps, type StoryMap } from '$model';

/** Writes a scene's map (changed in place by a command) back into the story, which autosaves it. */
export function commitSceneMap(scene: { map: StoryMap }): void {
	storyMaps.updateMap({ ...scene.map });
}
