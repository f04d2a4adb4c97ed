/**
 * What the keys of a dialogue script name: portraits, typing-sound profiles and layouts, looked up
 * in the story at the moment they are needed. Anything that cannot be found gives null (no
 * portrait, no sound), never an error.
 */
import {
	createDialogueLayout,
	type AnimationAsset,
	type Character,
	type DialogueLayout,
	type DialogueSoundProfile,
	type Portrait,
	type PortraitSourceType,
	type Story
} from '$model';
import type { DialogueSoundRef, PortraitRef } from './script';

/** The key a dialogue script uses for the player. */
export const playerDialogueKey = 'player';

/** A portrait with its picture found: `src` is an asset reference, `animationConfig` a strip's frames. */
export interface ResolvedPortrait {
	id: string;
	name: string;
	key: string;
	sourceType: PortraitSourceType;
	assetId: string | null;
	src: string | null;
	animationConfig: AnimationAsset | Record<string, unknown> | null;
}

/** Stories saved before portraits named assets kept the picture on the portrait itself. */
type StoredPortrait = Portrait & { src?: unknown; animationConfig?: unknown };

function listOf<T>(value: unknown): T[] {
	return Array.isArray(value) ? (value as T[]) : [];
}

function byKey<T extends { key?: unknown }>(list: unknown, key: string): T | undefined {
	return listOf<T>(list).find((entry) => entry && entry.key === key);
}

function characterByKey(story: Story, key: string): Character | undefined {
	return byKey<Character>(story?.characters, key);
}

export function resolvePortrait(
	story: Story,
	portrait: Portrait | null | undefined
): ResolvedPortrait | null {
	if (!portrait) return null;
	const stored = portrait as StoredPortrait;
	const assetId = typeof portrait.assetId === 'string' ? portrait.assetId : null;
	let src: string | null = null;
	let animationConfig: ResolvedPortrait['animationConfig'] = null;
	let found = false;
	if (assetId) {
		if (portrait.sourceType === 'animated') {
			const animation = listOf<AnimationAsset>(story?.animations).find((a) => a?.id === assetId);
			if (animation) {
				found = true;
				src = animation.url ?? null;
				animationConfig = animation;
			}
		} else {
			const image = listOf<{ id: string; url?: string }>(story?.images).find((i) => i?.id === assetId);
			if (image) {
				found = true;
				src = image.url ?? null;
			}
		}
	}
	if (!found) {
		src = typeof stored.src === 'string' ? stored.src : null;
		animationConfig =
			typeof stored.animationConfig === 'object' && stored.animationConfig !== null
				? (stored.animationConfig as Record<string, unknown>)
				: null;
	}
	return {
		id: portrait.id,
		name: portrait.name,
		key: portrait.key,
		sourceType: portrait.sourceType,
		assetId,
		src,
		animationConfig
	};
}

/** The picture of a portrait, or null. */
export function resolvePortraitSrc(story: Story, portrait: Portrait | null | undefined): string | null {
	return resolvePortrait(story, portrait)?.src ?? null;
}

export function resolvePortraitRef(
	story: Story,
	ref: PortraitRef | null | undefined
): ResolvedPortrait | null {
	if (!ref) return null;
	const owner = ref.npcKey === playerDialogueKey ? story?.player : characterByKey(story, ref.npcKey);
	const portrait = byKey<Portrait>(owner?.portraits, ref.portraitKey);
	return portrait ? resolvePortrait(story, portrait) : null;
}

/** Whether an asset is the picture of a portrait of the player or of any character. */
export function isPortraitAsset(story: Story, assetId: string | null | undefined): boolean {
	if (!assetId) return false;
	const owners = [story?.player, ...listOf<Character>(story?.characters)];
	return owners.some((owner) => listOf<Portrait>(owner?.portraits).some((p) => p?.assetId === assetId));
}

/** The key a sound reference uses for a layout: its key, or a slug of its name. */
export function dialogueLayoutKey(layout: Pick<DialogueLayout, 'key' | 'name'>): string {
	if (typeof layout?.key === 'string' && layout.key !== '') return layout.key;
	return String(layout?.name ?? '')
		.trim()
		.toLowerCase()
		.replace(/[^a-z0-9]+/g, '_')
		.replace(/^_+|_+$/g, '');
}

export function resolveDialogueSoundRef(
	story: Story,
	ref: DialogueSoundRef | null | undefined
): DialogueSoundProfile | null {
	if (!ref) return null;
	if (ref.ownerKey === playerDialogueKey)
		return byKey<DialogueSoundProfile>(story?.player?.dialogueSoundProfiles, ref.profileKey) ?? null;
	const fromCharacter = byKey<DialogueSoundProfile>(
		characterByKey(story, ref.ownerKey)?.dialogueSoundProfiles,
		ref.profileKey
	);
	if (fromCharacter) return fromCharacter;
	const layout = listOf<DialogueLayout>(story?.gameUI?.dialogLayouts).find(
		(entry) => entry && dialogueLayoutKey(entry) === ref.ownerKey
	);
	return byKey<DialogueSoundProfile>(layout?.dialogueSoundProfiles, ref.profileKey) ?? null;
}

/**
 * The layout with the id, else (no id given) the story's default layout; an id that does not exist
 * falls back to the first layout. A story without layouts gets a fresh one.
 */
export function resolveDialogueLayout(story: Story, layoutId?: string | null): DialogueLayout {
	const layouts = listOf<DialogueLayout>(story?.gameUI?.dialogLayouts);
	const wanted = layoutId || story?.gameUI?.defaultDialogLayoutId;
	return (
		layouts.find((layout) => layout?.id === wanted) ??
		layouts[0] ??
		createDialogueLayout('dialogue-layout-1', 'Dialogue layout')
	);
}
