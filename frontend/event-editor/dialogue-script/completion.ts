/**
 * Completion of "@" commands in a dialogue script: which list the text before the caret asks for,
 * the options of that list from the story, and what choosing one does to the text.
 */
import type { Character, DialogueLayout, DialogueSoundProfile, Portrait, Story } from '$model';
import { dialogueLayoutKey, playerDialogueKey, resolvePortrait } from '$runtime/dialogue/resolve';

export type CompletionPhase =
	| { phase: 'command'; filter: string }
	| { phase: 'arg1'; command: string; filter: string }
	| { phase: 'arg2'; command: string; arg1: string; filter: string };

export interface CompletionPreview {
	src: string;
	sourceType: string;
	animationConfig: Record<string, unknown>;
}

export interface CompletionOption {
	value: string;
	label: string;
	/** A hint shown in the list's header. */
	helperText?: string;
	previewData?: CompletionPreview;
}

/** Anything the list can be placed against: an element, or the caret's rectangle. */
export interface CompletionAnchor {
	getBoundingClientRect(): DOMRect;
	/** The element whose scrolling and resizing move the anchor. */
	contextElement?: Element;
}

export interface CompletionList {
	options: CompletionOption[];
	/** Shown when no option is left; without one an empty list closes. */
	emptyMessage?: string;
}

export const completionCommands = ['portrait', 'dialogue_sound', 'wait', 'line_break', 'no_page_break'];
const takesFirstArgument = new Set(['portrait', 'dialogue_sound', 'wait']);
const takesSecondArgument = new Set(['portrait', 'dialogue_sound']);
const waitLengths = ['250', '500', '1000'];

export const noNpcPortraitsMessage = 'No NPCs with portraits';
export const noSoundProfilesMessage = 'No dialogue sound profiles';
export const noPortraitsForOwnerMessage = 'No portraits for this NPC';
export const noProfilesForOwnerMessage = 'No sound profiles for this owner';

const commandPattern = /^@(\w*)$/;
const firstArgumentPattern = /^@(\w+)\s+(\S*)$/;
const secondArgumentPattern = /^@(\w+)\s+(\S+)\s+(\S*)$/;

/** The list the line before the caret asks for; null closes the list. The "@" must open the line. */
export function completionPhaseOf(lineBeforeCaret: string): CompletionPhase | null {
	let match = commandPattern.exec(lineBeforeCaret);
	if (match) return { phase: 'command', filter: match[1] };
	match = firstArgumentPattern.exec(lineBeforeCaret);
	if (match) {
		const command = match[1].toLowerCase();
		return takesFirstArgument.has(command) ? { phase: 'arg1', command, filter: match[2] } : null;
	}
	match = secondArgumentPattern.exec(lineBeforeCaret);
	if (match) {
		const command = match[1].toLowerCase();
		return takesSecondArgument.has(command)
			? { phase: 'arg2', command, arg1: match[2], filter: match[3] }
			: null;
	}
	return null;
}

/** The caret's line up to the caret. */
export function lineBeforeCaret(text: string, caret: number): string {
	const before = text.slice(0, caret);
	return before.slice(before.lastIndexOf('\n') + 1);
}

function listOf<T>(value: unknown): T[] {
	return Array.isArray(value) ? (value as T[]) : [];
}

function keyOrName(entry: { key?: unknown; name?: unknown }): string {
	return typeof entry.key === 'string' && entry.key !== '' ? entry.key : String(entry.name ?? '');
}

function previewOf(story: Story, portrait: Portrait | undefined): CompletionPreview | undefined {
	const resolved = resolvePortrait(story, portrait);
	if (!resolved?.src) return undefined;
	return {
		src: resolved.src,
		sourceType: resolved.sourceType,
		animationConfig: (resolved.animationConfig ?? {}) as Record<string, unknown>
	};
}

function withPreview(option: CompletionOption, preview: CompletionPreview | undefined): CompletionOption {
	return preview ? { ...option, previewData: preview } : option;
}

function portraitOwners(story: Story): CompletionOption[] {
	const options: CompletionOption[] = [{ value: 'none', label: 'none' }];
	const playerPortraits = listOf<Portrait>(story?.player?.portraits);
	if (playerPortraits.length > 0)
		options.push(
			withPreview(
				{ value: playerDialogueKey, label: playerDialogueKey },
				previewOf(story, playerPortraits[0])
			)
		);
	for (const character of listOf<Character>(story?.characters)) {
		const portraits = listOf<Portrait>(character?.portraits);
		if (portraits.length === 0) continue;
		const key = keyOrName(character);
		options.push(withPreview({ value: key, label: key }, previewOf(story, portraits[0])));
	}
	return options;
}

function soundOwners(story: Story): CompletionOption[] {
	const options: CompletionOption[] = [{ value: 'none', label: 'none' }];
	if (listOf(story?.player?.dialogueSoundProfiles).length > 0)
		options.push({ value: playerDialogueKey, label: playerDialogueKey, helperText: 'Player' });
	for (const character of listOf<Character>(story?.characters)) {
		if (listOf(character?.dialogueSoundProfiles).length === 0) continue;
		const key = keyOrName(character);
		options.push({ value: key, label: key, helperText: String(character.name ?? '') });
	}
	for (const layout of listOf<DialogueLayout>(story?.gameUI?.dialogLayouts)) {
		if (!layout || listOf(layout.dialogueSoundProfiles).length === 0) continue;
		const key = dialogueLayoutKey(layout);
		if (key === '') continue;
		options.push({ value: key, label: key, helperText: String(layout.name ?? '') });
	}
	return options;
}

function portraitsOf(story: Story, ownerKey: string): CompletionOption[] {
	const owner =
		ownerKey === playerDialogueKey
			? story?.player
			: listOf<Character>(story?.characters).find((character) => character?.key === ownerKey);
	return listOf<Portrait>(owner?.portraits)
		.filter(Boolean)
		.map((portrait) => {
			const key = keyOrName(portrait);
			return withPreview({ value: key, label: key }, previewOf(story, portrait));
		});
}

function profilesOf(story: Story, ownerKey: string): CompletionOption[] {
	let profiles: DialogueSoundProfile[];
	if (ownerKey === playerDialogueKey) {
		profiles = listOf(story?.player?.dialogueSoundProfiles);
	} else {
		const character = listOf<Character>(story?.characters).find((entry) => entry?.key === ownerKey);
		const layout = listOf<DialogueLayout>(story?.gameUI?.dialogLayouts).find(
			(entry) => entry && dialogueLayoutKey(entry) === ownerKey
		);
		profiles = character ? listOf(character.dialogueSoundProfiles) : listOf(layout?.dialogueSoundProfiles);
	}
	return profiles
		.filter(Boolean)
		.map((profile) => ({ value: keyOrName(profile), label: keyOrName(profile), helperText: profile.name }));
}

/** The options of a phase and the message shown when none is left. */
export function completionOptions(story: Story, phase: CompletionPhase): CompletionList {
	if (phase.phase === 'command')
		return { options: completionCommands.map((command) => ({ value: command, label: command })) };
	if (phase.phase === 'arg1') {
		if (phase.command === 'wait')
			return {
				options: waitLengths.map((ms) => ({ value: ms, label: ms, helperText: 'Specify duration in ms' }))
			};
		if (phase.command === 'portrait') {
			try {
				return { options: portraitOwners(story), emptyMessage: noNpcPortraitsMessage };
			} catch (error) {
				console.error('Failed to get NPC options:', error);
				return { options: [], emptyMessage: noNpcPortraitsMessage };
			}
		}
		if (phase.command === 'dialogue_sound') {
			try {
				const options = soundOwners(story);
				return options.length === 1 ? { options, emptyMessage: noSoundProfilesMessage } : { options };
			} catch (error) {
				console.error('Failed to get NPC options:', error);
				return { options: [], emptyMessage: noSoundProfilesMessage };
			}
		}
		return { options: [] };
	}
	if (phase.command === 'portrait') {
		try {
			return { options: portraitsOf(story, phase.arg1), emptyMessage: noPortraitsForOwnerMessage };
		} catch (error) {
			console.error('Failed to get portrait options:', error);
			return { options: [], emptyMessage: noPortraitsForOwnerMessage };
		}
	}
	if (phase.command === 'dialogue_sound') {
		try {
			return { options: profilesOf(story, phase.arg1), emptyMessage: noProfilesForOwnerMessage };
		} catch (error) {
			console.error('Failed to get portrait options:', error);
			return { options: [], emptyMessage: noProfilesForOwnerMessage };
		}
	}
	return { options: [] };
}

/**
 * Whether the filter's characters occur in the label in that order (case-insensitive), and which
 * of the label's characters they are, taken greedily from the left; null when they do not.
 */
export function matchSubsequence(label: string, filter: string): number[] | null {
	const lowerLabel = label.toLowerCase();
	const lowerFilter = filter.toLowerCase();
	const matched: number[] = [];
	let from = 0;
	for (const char of lowerFilter) {
		const index = lowerLabel.indexOf(char, from);
		if (index < 0) return null;
		matched.push(index);
		from = index + char.length;
	}
	return matched;
}

export function filterOptions(options: CompletionOption[], filter: string): CompletionOption[] {
	if (filter === '') return options;
	return options.filter((option) => matchSubsequence(option.label, filter) !== null);
}

/** A label cut into plain and matched runs, for showing the matched characters in bold. */
export function labelParts(label: string, filter: string): { text: string; matched: boolean }[] {
	const matched = new Set(matchSubsequence(label, filter) ?? []);
	const parts: { text: string; matched: boolean }[] = [];
	for (let index = 0; index < label.length; index++) {
		const isMatch = matched.has(index);
		const last = parts.at(-1);
		if (last && last.matched === isMatch) last.text += label[index];
		else parts.push({ text: label[index], matched: isMatch });
	}
	return parts;
}

/** Whether choosing this value goes on to the next argument's list. */
export function continuesAfter(phase: CompletionPhase, value: string): boolean {
	if (phase.phase === 'command') return takesFirstArgument.has(value);
	if (phase.phase === 'arg1') return takesSecondArgument.has(phase.command) && value.toLowerCase() !== 'none';
	return false;
}

/**
 * The text after choosing an option: the filter before the caret gives way to the value (and a
 * space when the next argument's list follows); the caret goes after what was put in.
 */
export function applyCompletion(
	text: string,
	caret: number,
	phase: CompletionPhase,
	value: string
): { text: string; caret: number; continues: boolean } {
	const continues = continuesAfter(phase, value);
	const start = Math.max(0, caret - phase.filter.length);
	const inserted = continues ? value + ' ' : value;
	return {
		text: text.slice(0, start) + inserted + text.slice(caret),
		caret: start + inserted.length,
		continues
	};
}
