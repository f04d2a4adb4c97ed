/**
 * The dialogue script of a Dialogue action: lines of speech ("Name: text" or plain text), pages
 * separated by blank lines, and "@" commands that switch the portrait or the typing-sound profile,
 * wait, break a line or keep two paragraphs on one page.
 *
 * `parseDialogueSource` turns a script into pages; `flattenDialoguePage` turns a page into the
 * text that is typed out and the timeline of commands and waits along it. Positions on the
 * timeline count Unicode code points, so a character outside the Basic Multilingual Plane is one
 * position. Plain TypeScript: no game framework here, the editor uses it too.
 */

/** A portrait named by keys: `npcKey` is "player" or a character's key. */
export interface PortraitRef {
	npcKey: string;
	portraitKey: string;
}

/** A typing-sound profile named by keys: `ownerKey` is "player", a character's or a layout's key. */
export interface DialogueSoundRef {
	ownerKey: string;
	profileKey: string;
}

/**
 * Portrait and sound in effect. A key that is absent was never set in this dialogue; null means
 * "none" was asked for.
 */
export interface DialogueCommands {
	portrait?: PortraitRef | null;
	dialogueSound?: DialogueSoundRef | null;
}

export interface SpeechLine {
	/** The speaker; empty when none. */
	name: string;
	text: string;
}

export interface WaitLine {
	name: '';
	text: '';
	waitMs: number;
}

export interface LineBreakLine {
	name: '';
	text: '\n';
}

export interface CommandLine {
	name: '';
	text: '';
	commands: { portrait: PortraitRef | null } | { dialogueSound: DialogueSoundRef | null };
}

export type DialogueLine = SpeechLine | WaitLine | LineBreakLine | CommandLine;

export interface DialoguePage {
	/** Portrait and sound in effect where the page starts. */
	commands: DialogueCommands;
	lines: DialogueLine[];
}

export type DialogueTimelineEvent =
	{ type: 'commands'; commands: DialogueCommands } | { type: 'wait'; durationMs: number };

/** Something that happens before the character at `charIndex` (in code points) is shown. */
export interface DialogueTimelinePoint {
	charIndex: number;
	event: DialogueTimelineEvent;
}

export interface FlattenedDialoguePage {
	text: string;
	name: string;
	timelinePoints: DialogueTimelinePoint[];
}

export type DialogueCommand =
	| { command: 'portrait'; portrait: PortraitRef | null }
	| { command: 'dialogue_sound'; dialogueSound: DialogueSoundRef | null }
	| { command: 'wait'; waitMs: number }
	| { command: 'line_break' }
	| { command: 'page_break' }
	| { command: 'no_page_break' };

export const dialogueCommandPrefix = '@';

export const dialogueCommands = [
	'page_break',
	'no_page_break',
	'portrait',
	'dialogue_sound',
	'wait',
	'line_break'
] as const;

export type DialogueCommandWord = (typeof dialogueCommands)[number];

const commandWords = new Set<string>(dialogueCommands);

/** The number of code points of a text (a surrogate pair counts once). */
export function codePointLength(text: string): number {
	let count = 0;
	for (const _ of text) count++;
	return count;
}

/** Whether a trimmed line is the prefix and this command word alone, in any case. */
function isBareCommand(line: string, word: DialogueCommandWord): boolean {
	return (
		line.length === word.length + 1 &&
		line[0] === dialogueCommandPrefix &&
		line.slice(1).toLowerCase() === word
	);
}

/**
 * Reads one trimmed line that starts with "@". Malformed commands are reported on the console and
 * give null (the parser then shows the line as text); so does a page_break or no_page_break with
 * more words after it, silently.
 */
export function parseDialogueCommand(line: string): DialogueCommand | null {
	const words = line.slice(dialogueCommandPrefix.length).split(/\s+/);
	const word = words[0].toLowerCase();
	if (!commandWords.has(word)) {
		console.error(`Unknown dialogue command: ${line}`);
		return null;
	}
	switch (word as DialogueCommandWord) {
		case 'portrait':
			if (words.length >= 2 && words[1].toLowerCase() === 'none')
				return { command: 'portrait', portrait: null };
			if (words.length >= 3)
				return { command: 'portrait', portrait: { npcKey: words[1], portraitKey: words[2] } };
			console.error(`@portrait requires <npc-key> <portrait-key> or "none": ${line}`);
			return null;
		case 'dialogue_sound':
			if (words.length >= 2 && words[1].toLowerCase() === 'none')
				return { command: 'dialogue_sound', dialogueSound: null };
			if (words.length >= 3)
				return { command: 'dialogue_sound', dialogueSound: { ownerKey: words[1], profileKey: words[2] } };
			console.error(`@dialogue_sound requires <owner-key> <profile-key> or "none": ${line}`);
			return null;
		case 'wait': {
			// Leading digits only: "250ms" waits 250 ms.
			const digits = /^[+-]?\d+/.exec(words[1] ?? '');
			const waitMs = digits ? parseInt(digits[0], 10) : NaN;
			if (!Number.isFinite(waitMs) || waitMs < 0) {
				console.error(`@wait requires a valid duration in ms: ${line}`);
				return null;
			}
			return { command: 'wait', waitMs: Math.abs(waitMs) };
		}
		case 'line_break':
			return { command: 'line_break' };
		case 'page_break':
		case 'no_page_break':
			return words.length === 1 ? { command: word as 'page_break' | 'no_page_break' } : null;
	}
}

function copyState(state: DialogueCommands): DialogueCommands {
	const copy: DialogueCommands = {};
	if ('portrait' in state) copy.portrait = state.portrait;
	if ('dialogueSound' in state) copy.dialogueSound = state.dialogueSound;
	return copy;
}

/** Splits a dialogue script into pages; there is always at least one. */
export function parseDialogueSource(source: string): DialoguePage[] {
	if (typeof source !== 'string' || source.trim() === '') return [{ commands: {}, lines: [] }];

	const current: DialogueCommands = {};
	const pages: DialoguePage[] = [];
	let page: DialoguePage = { commands: copyState(current), lines: [] };
	let started = false;
	let pendingBreak = false;
	let keepNext = false;
	let absorbing = false;

	const addContent = (line: DialogueLine) => {
		if (!started) page.commands = copyState(current);
		started = true;
		page.lines.push(line);
	};

	for (const raw of source.split('\n')) {
		const line = raw.trim();

		if (line === '') {
			if (!started) continue;
			if (keepNext || absorbing) {
				keepNext = false;
				absorbing = true;
			} else {
				pendingBreak = true;
			}
			continue;
		}

		if (isBareCommand(line, 'no_page_break')) {
			if (pendingBreak) {
				pendingBreak = false;
				absorbing = false;
			} else {
				keepNext = true;
			}
			continue;
		}

		absorbing = false;
		if (pendingBreak) {
			pages.push(page);
			page = { commands: copyState(current), lines: [] };
			started = false;
		}
		pendingBreak = false;
		keepNext = false;

		if (line.startsWith(dialogueCommandPrefix)) {
			// A page break is made by blank lines; the command itself only ends a no_page_break.
			if (isBareCommand(line, 'page_break')) continue;
			const command = parseDialogueCommand(line);
			if (command?.command === 'portrait' || command?.command === 'dialogue_sound') {
				const change =
					command.command === 'portrait'
						? { portrait: command.portrait }
						: { dialogueSound: command.dialogueSound };
				Object.assign(current, change);
				if (!started) page.commands = copyState(current);
				else page.lines.push({ name: '', text: '', commands: change });
				continue;
			}
			if (command?.command === 'wait') {
				addContent({ name: '', text: '', waitMs: command.waitMs });
				continue;
			}
			if (command?.command === 'line_break') {
				addContent({ name: '', text: '\n' });
				continue;
			}
			// Anything else is shown as text.
		}

		const colon = line.indexOf(': ');
		if (colon > 0) addContent({ name: line.slice(0, colon), text: line.slice(colon + 2) });
		else addContent({ name: '', text: line });
	}

	pages.push(page);
	return pages;
}

function isWaitLine(line: DialogueLine): line is WaitLine {
	return 'waitMs' in line;
}

function isCommandLine(line: DialogueLine): line is CommandLine {
	return 'commands' in line;
}

/**
 * The text of a page as it is typed: speech joined by single spaces, line breaks as "\n" (no space
 * after them), the first speaker's name, and the commands and waits at their code-point indices.
 */
export function flattenDialoguePage(page: DialoguePage): FlattenedDialoguePage {
	let text = '';
	let name = '';
	let index = 0;
	const timelinePoints: DialogueTimelinePoint[] = [];
	for (const line of page.lines) {
		if (!name && line.name) name = line.name;
		if (isCommandLine(line)) {
			timelinePoints.push({ charIndex: index, event: { type: 'commands', commands: { ...line.commands } } });
		} else if (isWaitLine(line)) {
			timelinePoints.push({ charIndex: index, event: { type: 'wait', durationMs: line.waitMs } });
		} else if (line.name === '' && line.text === '\n') {
			text += '\n';
			index += 1;
		} else if (line.text) {
			if (text !== '' && !text.endsWith('\n')) {
				text += ' ';
				index += 1;
			}
			text += line.text;
			index += codePointLength(line.text);
		}
	}
	return { text, name, timelinePoints };
}
