import { get, writable } from 'svelte/store';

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
