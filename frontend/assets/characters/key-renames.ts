/**
 * Renames of the keys dialogue scripts use ("@portrait <owner> <portrait>", "@dialogue_sound
 * <owner> <profile>"): the rewrite of every Dialogue action's script that names the old key, and
 * the rule of each editor field that renames an NPC, a portrait, a sound profile or a dialogue
 * layout (when the new key is refused, and what is set afterwards).
 *
 * The rewrite reads each line as the game's script parser does (`script.ts`): a command is a line
 * that starts with "@" once trimmed, the command word right after it in any case, its words
 * separated by white space, keys compared exactly, "none" (any case) in the owner place clearing.
 * Only lines the game would play with the old key change, and only that key in them.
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
import { dialogueLayoutKey, playerDialogueKey, resolveDialogueSoundRef } from '$runtime/dialogue/resolve';
import { dialogueCommandPrefix } from '$runtime/dialogue/script';

export type DialogueKeyKind = 'npc' | 'portrait' | 'dialogue-layout' | 'dialogue-sound-profile';

/** A word of a line and where it starts. */
interface LineWord {
	text: string;
	start: number;
}

/**
 * The words of a command line as the parser splits them (the command word first, lower-cased),
 * or null when the line is not a command: after its leading white space it must start with the
 * prefix, followed directly by the command word.
 */
function commandLineWords(line: string): LineWord[] | null {
	const lead = /^\s*/.exec(line)![0].length;
	if (line[lead] !== dialogueCommandPrefix) return null;
	const first = line[lead + 1];
	if (first === undefined || /\s/.test(first)) return null;
	const words: LineWord[] = [];
	const pattern = /\S+/g;
	pattern.lastIndex = lead + 1;
	for (let found = pattern.exec(line); found; found = pattern.exec(line))
		words.push({ text: found[0], start: found.index });
	words[0] = { ...words[0], text: words[0].text.toLowerCase() };
	return words;
}

/**
 * Which word of a command line names the old key, for the kind of rename: the owner of a portrait
 * or sound command (an NPC or a layout) or the portrait or profile after a given owner. -1 when
 * the game would not play this line with that key: another command, too few words (the parser
 * rejects it), "none" in the owner place, or "player" (always the player's own) as a renamed owner.
 */
function renamedWordIndex(
	words: readonly LineWord[],
	oldKey: string,
	kind: DialogueKeyKind | string,
	ownerKey: string
): number {
	const command = words[0]?.text;
	if (words.length < 3 || words[1].text.toLowerCase() === 'none') return -1;
	const owner = words[1].text;
	switch (kind) {
		case 'npc':
			if (command !== 'portrait' && command !== 'dialogue_sound') return -1;
			return owner === oldKey && oldKey !== playerDialogueKey ? 1 : -1;
		case 'portrait':
			return command === 'portrait' && owner === ownerKey && words[2].text === oldKey ? 2 : -1;
		case 'dialogue-layout':
			return command === 'dialogue_sound' && owner === oldKey && oldKey !== playerDialogueKey ? 1 : -1;
		default:
			return command === 'dialogue_sound' && owner === ownerKey && words[2].text === oldKey ? 2 : -1;
	}
}

/**
 * Whether a sound command naming this owner and profile plays the renamed owner's profile (NPCs and
 * dialogue layouts share the owner place: the game looks for the NPC's profile first).
 */
export type SoundLineFilter = (ownerKey: string, profileKey: string) => boolean;

/** Whose sound profile is renamed, for the console message and for which lines are its. */
export type SoundProfileOwnerKind = 'player' | 'npc' | 'layout';

/**
 * Which sound lines of the story are the renamed owner's: those whose profile the game finds in
 * that owner (a line that finds none still names it). Only an NPC's and a layout's can differ.
 */
function soundLinesOf(
	story: Story,
	oldKey: string,
	kind: DialogueKeyKind | string,
	ownerKey: string,
	ownerKind: SoundProfileOwnerKind | undefined
): SoundLineFilter {
	const profilesOf = (owner: unknown): unknown[] => {
		const list = (owner as { dialogueSoundProfiles?: unknown } | undefined)?.dialogueSoundProfiles;
		return Array.isArray(list) ? list : [];
	};
	const layoutWithKey = (key: string) =>
		(Array.isArray(story?.gameUI?.dialogLayouts) ? story.gameUI.dialogLayouts : []).find(
			(layout) => layout && dialogueLayoutKey(layout) === key
		);
	let owned: (ownerKey: string) => unknown[];
	if (kind === 'npc')
		owned = (key) =>
			profilesOf((Array.isArray(story?.characters) ? story.characters : []).find((c) => c?.key === key));
	else if (kind === 'dialogue-layout' || ownerKind === 'layout')
		owned = (key) => profilesOf(layoutWithKey(key));
	else return () => true;
	return (owner, profile) => {
		const played = resolveDialogueSoundRef(story, { ownerKey: owner, profileKey: profile });
		return played === null || owned(owner).includes(played);
	};
}

/**
 * The script with the old key replaced by the new one in every line the game would play with the
 * old key (see `renamedWordIndex`); everything else, white space and line endings included, stays.
 */
export function renameKeyInScript(
	source: string,
	oldKey: string,
	newKey: string,
	kind: DialogueKeyKind | string,
	ownerKey = '',
	soundLineIsOurs: SoundLineFilter = () => true
): string {
	if (oldKey === newKey) return source;
	const lines = source.split('\n');
	let changed = false;
	for (let i = 0; i < lines.length; i++) {
		const words = commandLineWords(lines[i]);
		if (!words) continue;
		const index = renamedWordIndex(words, oldKey, kind, ownerKey);
		if (index < 0) continue;
		if (words[0].text === 'dialogue_sound' && !soundLineIsOurs(words[1].text, words[2].text)) continue;
		const { start, text } = words[index];
		lines[i] = lines[i].slice(0, start) + newKey + lines[i].slice(start + text.length);
		changed = true;
	}
	return changed ? lines.join('\n') : source;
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
	ownerKey = '',
	ownerKind?: SoundProfileOwnerKind
): void {
	if (oldKey === newKey) return;
	const soundLineIsOurs = soundLinesOf(story, oldKey, kind, ownerKey, ownerKind);
	const maps = Array.isArray(story?.maps) ? story.maps : [];
	for (const map of maps) {
		if (typeof map !== 'object' || map === null) continue;
		for (const action of flattenActions(map)) {
			if (typeof action !== 'object' || action === null || action.type !== 'dialogueAction') continue;
			const holder = action as Record<string, unknown>;
			const source = holder.dialogueSource;
			if (typeof source !== 'string') continue;
			const text = renameKeyInScript(source, oldKey, newKey, kind, ownerKey, soundLineIsOurs);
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
	ownerKey?: string,
	ownerKind?: SoundProfileOwnerKind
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
	ownerKey = '',
	ownerKind?: SoundProfileOwnerKind
): boolean {
	try {
		const story = currentStory();
		renameDialogueKeyReferences(story, oldKey, newKey, kind, ownerKey, ownerKind);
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

/**
 * Whether no dialogue line can reach an NPC by this key: "player" names the player and "none" (in
 * any case) clears the portrait or the sounds.
 */
export function isReservedNpcKey(key: string): boolean {
	return key === playerDialogueKey || key.toLowerCase() === 'none';
}

/** The keys of these characters other than the one with this id, with "player" and "none" always taken. */
export function takenNpcKeysIn(characters: unknown, characterId = ''): Set<string> {
	const keys = new Set<string>([playerDialogueKey, 'none']);
	for (const other of Array.isArray(characters) ? characters : []) {
		if (typeof other !== 'object' || other === null) continue;
		const { id, key } = other as { id?: unknown; key?: unknown };
		if ((characterId === '' || id !== characterId) && typeof key === 'string') keys.add(key);
	}
	return keys;
}

/** The NPC keys in use in the story other than this character's, with "player" and "none" always taken. */
export function takenNpcKeys(story: Story, characterId: string): Set<string> {
	return takenNpcKeysIn(story?.characters, characterId);
}

/**
 * The key of an NPC that comes into a list (created, imported): the key it wants when no other NPC
 * has it and a line can reach it, else `uniqueKey` of it ("bob" → "bob_2").
 */
export function freeNpcKey(wanted: string, taken: ReadonlySet<string>): string {
	if (wanted !== '' && !taken.has(wanted) && !isReservedNpcKey(wanted)) return wanted;
	return uniqueKey(wanted, taken);
}

/**
 * The NPC's name field. The key follows the name (with a number when another NPC has it, or it
 * is "player" or "none", so a rename never takes over another character's lines); the lines the
 * game plays with this NPC move with it (none when another NPC listed before it has the same key:
 * the game plays those with that one). The name is set unless the rewrite failed.
 */
export function renameNpc(character: Character, name: string): void {
	const story = currentStory();
	const newKey = uniqueKey(name, takenNpcKeys(story, character.id));
	const oldKey = text(character.key);
	if (newKey !== '' && newKey !== oldKey) {
		const played = Array.isArray(story?.characters)
			? story.characters.find((other) => other?.key === oldKey)
			: undefined;
		const movesLines = played === undefined || played.id === character.id;
		if (
			movesLines &&
			!rewriteStoryScripts('Failed to migrate dialogue sources for NPC key rename:', oldKey, newKey, 'npc')
		)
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
		if (!rewrite(profileMessages[ownerKind], oldKey, newKey, 'dialogue-sound-profile', ownerKey, ownerKind))
			return;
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
