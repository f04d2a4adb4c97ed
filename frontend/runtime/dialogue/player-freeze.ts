/**
 * Dialogue and choices each freeze the player of their scene while they are on screen. Each holds
 * its own claim, so whichever ends first leaves the player frozen while the other is still shown.
 */

/** The part of a map scene that dialogue and choices freeze. */
export interface FreezableScene {
	player?: { disablePlayerMovement(): void; enablePlayerMovement?(): void } | null;
	/** Set while a dialogue or choices are shown: the player's interact key starts no trigger. */
	playingDialogue: boolean;
	/** The scene's own events ("shutdown" when it is reset or stopped, "destroy"). */
	events?: {
		once(event: string, callback: () => void): unknown;
		off(event: string, callback: () => void): unknown;
	};
}

/** Who holds a claim: the dialogue, the choices, or another feature that freezes the player. */
export type FreezeHolder = 'dialogue' | 'choices' | (string & {});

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

const sceneEndEvents = ['shutdown', 'destroy'];

/**
 * Calls `onEnd` once when the scene shuts down or is destroyed (its runner has then ended the
 * actions waiting on it, and its player is gone); the result stops watching.
 */
export function watchSceneEnd(scene: FreezableScene, onEnd: () => void): () => void {
	const events = scene.events;
	if (!events) return () => {};
	const unwatch = () => {
		for (const event of sceneEndEvents) events.off(event, handler);
	};
	const handler = () => {
		unwatch();
		onEnd();
	};
	for (const event of sceneEndEvents) events.once(event, handler);
	return unwatch;
}
