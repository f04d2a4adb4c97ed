/**
 * What the actor and map-object sprites need from the map editor, which the runtime never
 * imports: whether collision boxes are shown, and the editing reactions of placed map objects.
 * Each default does nothing, so a game runs without the map editor.
 */
import type { MapObjectSprite } from './map-object-sprite';
import type { CollisionRectangle } from '../collisions/collision-rectangle';

export interface ActorEditorSeam {
	/** Whether collision boxes are drawn (the map editor's setting). */
	areCollisionsVisible(): boolean;
	/**
	 * Hooks the map editor's reactions (drag, hover outline, erase) to a map-object sprite; the
	 * result unhooks them when the sprite is destroyed.
	 */
	attachMapObjectEditing(sprite: MapObjectSprite): () => void;
	/** Hooks the map editor's move, resize and erase reactions to a collision rectangle. */
	attachCollisionEditing?(rectangle: CollisionRectangle): () => void;
}

export const defaultActorEditorSeam: Readonly<ActorEditorSeam> = Object.freeze({
	areCollisionsVisible: () => false,
	attachMapObjectEditing: () => () => {}
});

export const actorEditorSeam: ActorEditorSeam = { ...defaultActorEditorSeam };

/** Plugs the map editor in; the result puts back what was there before. */
export function installActorEditorSeam(seam: Partial<ActorEditorSeam>): () => void {
	const before = { ...actorEditorSeam };
	Object.assign(actorEditorSeam, seam);
	return () => {
		Object.assign(actorEditorSeam, before);
	};
}
