/**
 * Dialogue and choices each freeze the player of their scene while they are on screen. Each holds
 * its own claim, so whichever ends first leaves the player frozen while the other is still shown.
 */

/** The part of a map scene that dialogue and choices freeze. */
export interface FreezableScene {
	player?: { disablePlayerMovement(): void; enablePlayerMovement?(): void } | null;
	/** Set while a dialogue or choices are shown: the player's interact key starts no trigger. */
	playingDialogue: boolean;
}

export type FreezeHolder = 'dialogue' | 'choices';

const claims = new WeakMap<FreezableScene, Set<FreezeHolder>>();

export function freezePlayer(scene: FreezableScene, holder: FreezeHolder): void {
	let holders = claims.get(scene);
	if (!holders) claims.set(scene, (holders = new Set()));
	holders.add(holder);
	scene.player?.disablePlayerMovement();
	scene.playingDialogue = true;
}

/** Gives up one claim; the player moves again once no claim is left. */
export function releasePlayer(scene: FreezableScene, holder: FreezeHolder): void {
	const holders = claims.get(scene);
	holders?.delete(holder);
	if (holders && holders.size > 0) return;
	claims.delete(scene);
	scene.player?.enablePlayerMovement?.();
	scene.playingDialogue = false;
}
