import { get, writable } from 'svelte/store';
import { isConditionalAction, type Action } from '../actions';
import { flattenActions, type StoryMap } from '../map';
import { activeMapId, activeScene } from './active-scene';
import { currentStory, hasId, listIn } from './story-store';

export interface InGameImageTransition {
	/** Milliseconds. */
	duration: number;
	easing: string;
}

/** One image shown over the game by an action; the overlay draws it. */
export interface InGameImage {
	inGameImageId: string;
	imageAssetId: string;
	/** Percent of the view. */
	position: { x: number; y: number };
	scale: { x: number; y: number };
	opacity: number;
	/** Degrees. */
	rotation: number;
	transition: InGameImageTransition;
}

/** The easings an image transition may use; no other text reaches the image's style. */
export const imageTransitionEasings = ['linear', 'ease-in', 'ease-out', 'ease-in-out'] as const;

export function isImageTransitionEasing(value: unknown): value is (typeof imageTransitionEasings)[number] {
	return (imageTransitionEasings as readonly unknown[]).includes(value);
}

export function defaultTransition(): InGameImageTransition {
	return { duration: 0, easing: 'linear' };
}

/** The images shown over the game, by in-game image id. */
export const inGameImagesOverlay = writable<Record<string, InGameImage>>({});

/** Shows an image (replacing one with the same id); without a transition it gets the default one. */
export function showInGameImage(
	image: Omit<InGameImage, 'transition'> & { transition?: InGameImageTransition }
): void {
	const shown: InGameImage = { ...image, transition: image.transition ?? defaultTransition() };
	inGameImagesOverlay.update((images) => ({ ...images, [shown.inGameImageId]: shown }));
}

export function removeInGameImage(id: string): void {
	inGameImagesOverlay.update((images) => {
		if (!(id in images)) return images;
		const rest = { ...images };
		delete rest[id];
		return rest;
	});
}

export function clearInGameImages(): void {
	inGameImagesOverlay.set({});
}

function nextFrame(callback: () => void): void {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
	else setTimeout(callback, 16);
}

function patchImage(id: string, changes: Partial<InGameImage>): void {
	inGameImagesOverlay.update((images) => {
		const image = images[id];
		if (!image) return images;
		return { ...images, [id]: { ...image, ...changes } };
	});
}

/**
 * Moves, scales, fades or turns a shown image. With a transition that lasts, the transition is
 * stored first and the new values two animation frames later, so the overlay animates towards
 * them; an image removed in the meantime stays removed.
 */
export function updateInGameImage(
	id: string,
	position: InGameImage['position'],
	scale: InGameImage['scale'],
	opacity: number,
	rotation: number,
	transition?: InGameImageTransition
): void {
	if (!(id in get(inGameImagesOverlay))) return;
	const values = { position, scale, opacity, rotation };
	if (transition && transition.duration > 0) {
		patchImage(id, { transition });
		nextFrame(() => nextFrame(() => patchImage(id, values)));
	} else {
		patchImage(id, { ...values, transition: defaultTransition() });
	}
}

/** An image a Show Image action has put on screen in this game. */
export interface InGameImageEntry {
	/** The `inGameImageId`. */
	id: string;
	imageAssetId: string;
	fromActionId: string;
}

/** A Show Image action of the active map, as an image that can be on screen. */
export interface InMapImage extends InGameImageEntry {
	action: Action;
}

const shownImages = writable<InGameImageEntry[]>([]);

/** The images Show Image actions have put on screen in this game (the overlay draws the images). */
export const inGameImages = {
	subscribe: shownImages.subscribe,
	set: shownImages.set,
	/** Replaces the entry with that id in place, else appends. */
	add(id: string, imageAssetId: string, fromActionId: string): void {
		const entry = { id, imageAssetId, fromActionId };
		shownImages.update((list) => {
			const index = list.findIndex((item) => item.id === id);
			if (index < 0) return [...list, entry];
			const next = [...list];
			next[index] = entry;
			return next;
		});
	},
	remove(id: string): void {
		shownImages.update((list) => list.filter((entry) => entry.id !== id));
	},
	clear(): void {
		shownImages.set([]);
	},
	/**
	 * The images the active map's Show Image actions place (read from the map, not from the shown
	 * list); empty while no map scene is active.
	 */
	getAllInMap(): InMapImage[] {
		if (!activeScene()) return [];
		const id = get(activeMapId);
		const map = listIn<StoryMap>(currentStory(), 'maps')?.find((entry) => hasId(entry, id ?? ''));
		const result: InMapImage[] = [];
		for (const entry of flattenActions(map)) {
			if (isConditionalAction(entry) || entry?.type !== 'showImageAction') continue;
			const action = entry as Action;
			const imageId = action.imageId;
			const inGameImageId = (action.imageProperties as { inGameImageId?: unknown } | undefined)
				?.inGameImageId;
			if (typeof imageId !== 'string' || !imageId) continue;
			if (typeof inGameImageId !== 'string' || !inGameImageId) continue;
			result.push({ id: inGameImageId, imageAssetId: imageId, fromActionId: action.id, action });
		}
		return result;
	},
	getAllIds(): string[] {
		return inGameImages.getAllInMap().map((entry) => entry.id);
	}
};
