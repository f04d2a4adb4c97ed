/**
 * Renames of the keys dialogue scripts use ("@portrait <owner> <portrait>", "@dialogue_sound
 * <owner> <profile>"): the rewrite of every Dialogue action's script that names the old key, and
 * the rule of each editor field that renames an NPC, a portrait, a sound profile or a dialogue
 * layout (when the new key is refused, and what is set afterwards).
 *
 * Keys are matched literally: they go into the patterns escaped, and the replacement is a function,
 * so "$" and other special characters of a key never act.
 */
import {
	currentStory,
	flattenActions,
	storyStore,
	toKey,
	type Character,
	type DialogueLayout,
	type DialogueSoundProfile,
	type Portrait,
	type Story
} from '$model';
import { dialogueLayoutKey, playerDialogueKey } from '$runtime/dialogue/resolve';

export type DialogueKeyKind = 'npc' | 'portrait' | 'dialogue-layout' | 'dialogue-sound-profile';

export interface DialogueKeyReplacement {
	pattern: RegExp;
	/** The replacement of one match: the first and last groups kept, the new key between them. */
	replace: (match: string, ...groups: unknown[]) => string;
}

/** The text with every regular-expression special character escaped. */
export function escapeRegExp(text: string): string {
	return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The replacements that move scripts from the old key to the new one, in the order they apply. */
export function dialogueKeyRenamePatterns(
	oldKey: string,
	newKey: string,
	kind: DialogueKeyKind | string,
	ownerKey = ''
): DialogueKeyReplacement[] {
	const old = escapeRegExp(oldKey);
	const owner = escapeRegExp(ownerKey);
	const replace = (_match: string, before: unknown, after: unknown) => `${before}${newKey}${after}`;
	const make = (source: string): DialogueKeyReplacement => ({ pattern: new RegExp(source, 'g'), replace });
	switch (kind) {
		case 'npc':
			return [make(`(@portrait\\s+)${old}(\\s+)`), make(`(@dialogue_sound\\s+)${old}(\\s+)`)];
		case 'portrait':
			return [make(`(@portrait\\s+${owner}\\s+)${old}(\\s+|$)`)];
		case 'dialogue-layout':
			return [make(`(@dialogue_sound\\s+)${old}(\\s+)`)];
		default:
			return [make(`(@dialogue_sound\\s+${owner}\\s+)${old}(\\s+|$)`)];
	}
}

/**
 * Rewrites, in place, the script of every Dialogue action of every map (start lists, story events,
 * nested conditionals) that names the old key. Nothing happens when the keys are equal.
 */
export function renameDialogueKeyReferences(
	story: Story,
	oldKey: string,
	newKey: string,
	kind: DialogueKeyKind | string,
	ownerKey = ''
): void {
	if (oldKey === newKey) return;
	const replacements = dialogueKeyRenamePatterns(oldKey, newKey, kind, ownerKey);
	const maps = Array.isArray(story?.maps) ? story.maps : [];
	for (const map of maps) {
		if (typeof map !== 'object' || map === null) continue;
		for (const action of flattenActions(map)) {
			if (typeof action !== 'object' || action === null || action.type !== 'dialogueAction') continue;
			const holder = action as Record<string, unknown>;
			const source = holder.dialogueSource;
			if (typeof source !== 'string') continue;
			let text = source;
			for (const { pattern, replace } of replacements) text = text.replace(pattern, replace);
			if (text !== source) holder.dialogueSource = text;
		}
	}
}

/**
 * Moves the scripts that name a key to its new key; answers false when they could not be moved (the
 * key then stays as it was).
 */
export type KeyScriptRewrite = (
	message: string,
	oldKey: string,
	newKey: string,
	kind: DialogueKeyKind,
	ownerKey?: string
) => boolean;

/** For records no script can name yet (an asset pack's NPCs): nothing to move. */
export const noScriptRewrite: KeyScriptRewrite = () => true;

/**
 * Rewrites the scripts of the current story and hands it to the story store. Answers false (after
 * logging the message) when the rewrite threw: the caller then leaves the key as it was.
 */
export function rewriteStoryScripts(
	message: string,
	oldKey: string,
	newKey: string,
	kind: DialogueKeyKind,
	ownerKey = ''
): boolean {
	try {
		const story = currentStory();
		renameDialogueKeyReferences(story, oldKey, newKey, kind, ownerKey);
		storyStore.set(story);
		return true;
	} catch (error) {
		console.error(message, error);
		return false;
	}
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The key `toKey` gives a name, with " 2", " 3" ... until no key in use equals it. */
export function uniqueKey(name: string, used: ReadonlySet<string>): string {
	const base = toKey(name);
	if (base === '' || !used.has(base)) return base;
	for (let n = 2; ; n++) {
		const candidate = toKey(`${name} ${n}`);
		if (!used.has(candidate)) return candidate;
	}
}

/** The NPC keys in use other than this character's, with "player" always taken. */
export function takenNpcKeys(story: Story, characterId: string): Set<string> {
	const keys = new Set<string>([playerDialogueKey]);
	for (const other of Array.isArray(story?.characters) ? story.characters : []) {
		if (other && other.id !== characterId && typeof other.key === 'string') keys.add(other.key);
	}
	return keys;
}

/**
 * The NPC's name field. The key follows the name (with a number when another NPC or the player has
 * it, so a rename never takes over another character's lines); scripts move with it. The name is
 * set unless the rewrite failed.
 */
export function renameNpc(character: Character, name: string): void {
	const newKey = uniqueKey(name, takenNpcKeys(currentStory(), character.id));
	const oldKey = text(character.key);
	if (newKey !== '' && newKey !== oldKey) {
		if (!rewriteStoryScripts('Failed to migrate dialogue sources for NPC key rename:', oldKey, newKey, 'npc'))
			return;
		character.key = newKey;
	}
	character.name = name;
}

const portraitMessages = {
	player: 'Failed to migrate dialogue sources for player portrait key rename:',
	npc: 'Failed to migrate dialogue sources for portrait key rename:'
};

/**
 * A portrait's name field. Refused silently (nothing changes) when the key would be empty or
 * "none", or another portrait of the same owner has it; otherwise scripts naming the old key under
 * this owner move to the new one.
 */
export function renamePortrait(
	portraits: readonly Portrait[],
	portrait: Portrait,
	name: string,
	ownerKey: string,
	rewrite: KeyScriptRewrite = rewriteStoryScripts
): void {
	const newKey = toKey(name);
	if (newKey === '' || newKey === 'none') return;
	const oldKey = text(portrait.key);
	if (newKey !== oldKey) {
		if (portraits.some((other) => other !== portrait && other?.id !== portrait.id && other?.key === newKey))
			return;
		const message = ownerKey === playerDialogueKey ? portraitMessages.player : portraitMessages.npc;
		if (!rewrite(message, oldKey, newKey, 'portrait', ownerKey)) return;
		portrait.key = newKey;
	}
	portrait.name = name;
}

/** Whose sound profile is renamed, for the console message. */
export type SoundProfileOwnerKind = 'player' | 'npc' | 'layout';

const profileMessages: Record<SoundProfileOwnerKind, string> = {
	player: 'Failed to migrate dialogue sources for player sound profile key rename:',
	npc: 'Failed to migrate dialogue sources for sound profile key rename:',
	layout: 'Failed to migrate dialogue sources for layout sound profile key rename:'
};

/** A sound profile's name field; refused when the key would be empty or is another profile's. */
export function renameSoundProfile(
	profiles: readonly DialogueSoundProfile[],
	profile: DialogueSoundProfile,
	name: string,
	ownerKind: SoundProfileOwnerKind,
	ownerKey: string,
	rewrite: KeyScriptRewrite = rewriteStoryScripts
): void {
	const newKey = toKey(name);
	if (newKey === '') return;
	const oldKey = text(profile.key);
	if (newKey !== oldKey) {
		if (profiles.some((other) => other !== profile && other?.id !== profile.id && other?.key === newKey))
			return;
		if (!rewrite(profileMessages[ownerKind], oldKey, newKey, 'dialogue-sound-profile', ownerKey)) return;
		profile.key = newKey;
	}
	profile.name = name;
}

/** The dialogue layouts of the current story other than this one. */
function otherLayouts(layout: DialogueLayout): DialogueLayout[] {
	const list = currentStory()?.gameUI?.dialogLayouts;
	return (Array.isArray(list) ? list : []).filter((other) => other && other.id !== layout.id);
}

/**
 * A dialogue layout's "Command key" field. An empty or unchanged key makes the effective key
 * explicit; a key another layout uses is refused; otherwise scripts move to the new key.
 */
export function renameLayoutKey(
	layout: DialogueLayout,
	value: string,
	oldKey = dialogueLayoutKey(layout)
): void {
	const newKey = toKey(value);
	if (newKey === '' || newKey === oldKey) {
		layout.key = newKey === '' ? oldKey : newKey;
		return;
	}
	if (otherLayouts(layout).some((other) => dialogueLayoutKey(other) === newKey)) return;
	if (
		!rewriteStoryScripts(
			'Failed to migrate dialogue sources for layout key rename:',
			oldKey,
			newKey,
			'dialogue-layout'
		)
	)
		return;
	layout.key = newKey;
}

/** A dialogue layout's "Layout name" field: the name is set, then the key follows it as above. */
export function renameLayout(layout: DialogueLayout, name: string): void {
	const oldKey = dialogueLayoutKey(layout);
	layout.name = name;
	renameLayoutKey(layout, name, oldKey);
}
