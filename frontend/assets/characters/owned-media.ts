/**
 * What the player and the NPCs own: their animations and their portraits' pictures and strips.
 *
 * An editor works on a live copy of its owner (the player or one NPC) that reaches the story a
 * moment later; every check of "does anyone still use this" therefore looks at the story with that
 * copy in place of the stored owner. Each operation is one update of the story and touches only
 * the records it removes or adds.
 */
import {
	currentStory,
	editStory,
	generateId,
	storyAnimations,
	storyImages,
	type AnimationAsset,
	type AnimationSet,
	type Character,
	type PlayerDefinition,
	type Portrait,
	type PortraitSourceType,
	type Story,
	createPortrait
} from '$model';
import { textsOnMaps } from '../registry/asset-edits';
import { uniqueKey } from './key-renames';

/** Which owner an editor edits: the player, or the NPC with this id. */
export type OwnerRef = { kind: 'player' } | { kind: 'npc'; id: string };

export type PortraitOwner = Pick<PlayerDefinition, 'portraits'> | Pick<Character, 'portraits'>;

type AnyRecord = Record<string, unknown>;

const isRecord = (value: unknown): value is AnyRecord =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const animationRoles = [
	'left',
	'right',
	'up',
	'down',
	'idleLeft',
	'idleRight',
	'idleUp',
	'idleDown'
] as const satisfies readonly (keyof AnimationSet)[];

/** The player and every character, with the live copy standing in for its stored owner. */
function ownersOf(story: Story, ref: OwnerRef, live: unknown): unknown[] {
	const characters = listOf(story?.characters).map((character) =>
		ref.kind === 'npc' && isRecord(character) && character.id === ref.id ? live : character
	);
	return [ref.kind === 'player' ? live : story?.player, ...characters];
}

/** Whether any portrait of those owners shows this asset. */
function portraitUses(owners: readonly unknown[], assetId: string): boolean {
	return owners.some((owner) =>
		listOf(isRecord(owner) ? owner.portraits : undefined).some(
			(portrait) => isRecord(portrait) && portrait.assetId === assetId
		)
	);
}

/** Whether an owner lists the animation or gives it a movement role. */
function namesAnimation(owner: unknown, id: string): boolean {
	if (!isRecord(owner)) return false;
	if (listOf(owner.animations).includes(id)) return true;
	return isRecord(owner.animationSet) && Object.values(owner.animationSet).includes(id);
}

function removeRecord(story: Story, key: 'images' | 'animations', id: string, onlyHidden: boolean): boolean {
	const list = (story as unknown as AnyRecord)[key];
	if (!Array.isArray(list)) return false;
	const index = list.findIndex((record) => isRecord(record) && record.id === id);
	if (index < 0) return false;
	if (onlyHidden && (list[index] as AnyRecord).hidden !== true) return false;
	list.splice(index, 1);
	return true;
}

/**
 * Lets go of a portrait's former picture or strip: removed from the story when it is hidden and no
 * portrait of anyone (with the live copy's change applied) still shows it. A record that is not
 * hidden is never removed.
 */
export function releasePortraitMedia(
	ref: OwnerRef,
	live: unknown,
	assetId: string | null | undefined,
	sourceType: PortraitSourceType | string | undefined
): void {
	if (typeof assetId !== 'string' || assetId === '') return;
	editStory((story) => {
		if (portraitUses(ownersOf(story, ref, live), assetId)) return false;
		return removeRecord(story, sourceType === 'animated' ? 'animations' : 'images', assetId, true);
	});
}

/** What an owner holds of its animations: the list and the movement roles. */
export interface AnimationOwner {
	animations?: string[];
	animationSet?: AnimationSet;
}

/** Takes the animation off the owner's list and empties every movement role that holds it. */
export function dropOwnedAnimation(owner: AnimationOwner, animationId: string): void {
	owner.animations = listOf(owner.animations).filter(
		(id): id is string => typeof id === 'string' && id !== animationId
	);
	if (isRecord(owner.animationSet)) {
		for (const role of animationRoles)
			if (owner.animationSet[role] === animationId) owner.animationSet[role] = '';
	}
}

/**
 * Newly made animations joining an owner: their ids appended (each once) and the roles chosen for
 * them laid over the movement roles (a role left out keeps its animation).
 */
export function addOwnedAnimations(
	owner: AnimationOwner,
	ids: readonly string[],
	roles: Readonly<Record<string, string>> | null | undefined
): void {
	const next = listOf(owner.animations).filter((id): id is string => typeof id === 'string');
	for (const id of ids) if (typeof id === 'string' && !next.includes(id)) next.push(id);
	owner.animations = next;
	if (roles) {
		const merged: AnimationSet = { ...(isRecord(owner.animationSet) ? owner.animationSet : {}) };
		for (const role of animationRoles) if (typeof roles[role] === 'string') merged[role] = roles[role];
		owner.animationSet = merged;
	}
}

/**
 * Where an owner's animation list keeps its records: the story unless an editor is given another
 * (the asset-pack maker's project).
 */
export interface AnimationRecords {
	/** Takes the animation off the owner (its live copy) and lets go of what nobody uses any more. */
	remove(live: AnimationOwner & { portraits?: Portrait[] }, animationId: string): void;
	/** Writes an edited animation into its record, when the record is still there. */
	update(animation: AnimationAsset): void;
}

/** Opens animation creation; `done` receives every new id and the movement roles chosen. */
export type OpenCreateAnimations = (
	done: (ids: string[], roles: Record<string, string> | null) => void
) => void;

/** The story's animation records, for the owner given. */
export function storyAnimationRecords(ref: OwnerRef): AnimationRecords {
	return {
		remove: (live, animationId) => removeOwnedAnimation(ref, live, animationId),
		update: (animation) => {
			if (storyAnimations.findAnimation(animation.id)) storyAnimations.updateAnimation(animation);
		}
	};
}

/**
 * Takes an animation off the owner's list and clears the movement roles that named it (on the live
 * copy); the record leaves the story only when no other character, the player, any portrait or
 * anything on a map (a "Play NPC animation" action) still uses it: the rule deleting a whole NPC
 * follows too.
 */
export function removeOwnedAnimation(ref: OwnerRef, live: AnimationOwner, animationId: string): void {
	dropOwnedAnimation(live, animationId);
	editStory((story) => {
		const owners = ownersOf(story, ref, live);
		if (owners.some((owner) => namesAnimation(owner, animationId))) return false;
		if (portraitUses(owners, animationId)) return false;
		if (textsOnMaps(story).has(animationId)) return false;
		return removeRecord(story, 'animations', animationId, false);
	});
}

/** A new portrait for a list: "Portrait <n>", its key unique within the list. */
export function newPortrait(portraits: readonly Portrait[]): Portrait {
	const ids = portraits.map((portrait) => portrait?.id).filter((id): id is string => typeof id === 'string');
	const keys = new Set(
		portraits.map((portrait) => portrait?.key).filter((key): key is string => typeof key === 'string')
	);
	const name = `Portrait ${portraits.length + 1}`;
	return createPortrait(generateId('portrait', ids), name, uniqueKey(name, keys));
}

/** Frame settings a new portrait strip starts from when the portrait had none. */
export const defaultPortraitFrames = { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 };

/** Hooks the asset-pack maker gives in place of the story's own image and animation records. */
export interface PortraitMediaHooks {
	cleanupPortraitMedia?: (assetId: string, sourceType: PortraitSourceType) => void;
	createPortraitImage?: (reference: string, name: string) => string | Promise<string>;
	createPortraitAnimation?: (
		reference: string,
		name: string,
		frames: typeof defaultPortraitFrames
	) => string | Promise<string>;
	updatePortraitAnimationAsset?: (animation: AnimationAsset) => void;
	/** The animation record a portrait's strip is, for its current frame settings. */
	findPortraitAnimation?: (animationId: string) => AnimationAsset | undefined;
}

/** Lets go of the portrait's media through the maker's hook when there is one, else by the rule above. */
export function releaseMedia(
	ref: OwnerRef,
	live: unknown,
	assetId: string | null | undefined,
	sourceType: PortraitSourceType,
	hooks: PortraitMediaHooks = {}
): void {
	if (typeof assetId !== 'string' || assetId === '') return;
	if (hooks.cleanupPortraitMedia) {
		hooks.cleanupPortraitMedia(assetId, sourceType);
		return;
	}
	releasePortraitMedia(ref, live, assetId, sourceType);
}

/** The frame settings of the portrait's current strip, or the defaults. */
function framesOf(portrait: Portrait, hooks: PortraitMediaHooks): typeof defaultPortraitFrames {
	const find = hooks.findPortraitAnimation ?? ((id: string) => storyAnimations.findAnimation(id));
	const current = portrait.sourceType === 'animated' && portrait.assetId ? find(portrait.assetId) : undefined;
	const pick = (value: unknown, fallback: number) =>
		typeof value === 'number' && Number.isFinite(value) ? value : fallback;
	return {
		frameWidth: pick(current?.frameWidth, defaultPortraitFrames.frameWidth),
		frameHeight: pick(current?.frameHeight, defaultPortraitFrames.frameHeight),
		frameRate: pick(current?.frameRate, defaultPortraitFrames.frameRate),
		margin: pick(current?.margin, defaultPortraitFrames.margin),
		spacing: pick(current?.spacing, defaultPortraitFrames.spacing)
	};
}

/**
 * A new source file for a portrait: a hidden picture ("static") or a hidden strip ("animated") is
 * added for it, the portrait points at it, and its former media are let go.
 */
export async function uploadPortraitSource(
	ref: OwnerRef,
	live: unknown,
	portrait: Portrait,
	reference: string,
	baseName: string,
	hooks: PortraitMediaHooks = {}
): Promise<void> {
	const name = baseName || portrait.name || 'Dialogue portrait';
	const previous = { assetId: portrait.assetId, sourceType: portrait.sourceType };
	let assetId: string;
	if (portrait.sourceType === 'animated') {
		const frames = framesOf(portrait, hooks);
		if (hooks.createPortraitAnimation) assetId = await hooks.createPortraitAnimation(reference, name, frames);
		else {
			assetId = generateId('portrait-animation', currentAnimationIds());
			storyAnimations.addAnimation({ id: assetId, name, url: reference, hidden: true, ...frames });
		}
	} else if (hooks.createPortraitImage) assetId = await hooks.createPortraitImage(reference, name);
	else {
		const image = storyImages.addImage(reference, { hidden: true });
		image.name = name;
		storyImages.updateImage(image);
		assetId = image.id;
	}
	portrait.assetId = assetId;
	releaseMedia(ref, live, previous.assetId, previous.sourceType, hooks);
}

function currentAnimationIds(): string[] {
	return listOf(currentStory()?.animations)
		.map((animation) => (isRecord(animation) ? animation.id : undefined))
		.filter((id): id is string => typeof id === 'string');
}

/** Switches a portrait to the other source type: it loses its media, which are let go. */
export function setPortraitSourceType(
	ref: OwnerRef,
	live: unknown,
	portrait: Portrait,
	sourceType: PortraitSourceType,
	hooks: PortraitMediaHooks = {}
): void {
	if (portrait.sourceType === sourceType) return;
	const previous = { assetId: portrait.assetId, sourceType: portrait.sourceType };
	portrait.sourceType = sourceType;
	portrait.assetId = null;
	releaseMedia(ref, live, previous.assetId, previous.sourceType, hooks);
}

/** Takes a portrait out of its owner's list (the live copy) and lets its media go. */
export function removePortrait(
	ref: OwnerRef,
	live: PortraitOwner,
	portraitId: string,
	hooks: PortraitMediaHooks = {}
): void {
	const list = listOf(live.portraits) as Portrait[];
	const portrait = list.find((entry) => entry?.id === portraitId);
	if (!portrait) return;
	live.portraits = list.filter((entry) => entry !== portrait);
	releaseMedia(ref, live, portrait.assetId, portrait.sourceType, hooks);
}
