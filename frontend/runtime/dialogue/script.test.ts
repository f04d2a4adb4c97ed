import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	flattenDialoguePage,
	parseDialogueCommand,
	parseDialogueSource,
	type DialogueCommands,
	type DialogueTimelinePoint
} from './script';

/** A page as the player sees it: starting commands, speaker, typed text and its timeline. */
interface Seen {
	start?: DialogueCommands;
	name?: string;
	text: string;
	points?: string[];
}

function describePoint({ charIndex, event }: DialogueTimelinePoint): string {
	if (event.type === 'wait') return `${charIndex} wait ${event.durationMs}`;
	const [[key, value]] = Object.entries(event.commands);
	const ref = value === null ? 'none' : Object.values(value as object).join(' ');
	return `${charIndex} ${key} ${ref}`;
}

function seen(source: string): Seen[] {
	return parseDialogueSource(source).map((page) => {
		const flat = flattenDialoguePage(page);
		const result: Seen = { text: flat.text };
		if (Object.keys(page.commands).length) result.start = page.commands;
		if (flat.name) result.name = flat.name;
		if (flat.timelinePoints.length) result.points = flat.timelinePoints.map(describePoint);
		return result;
	});
}

const ann = { npcKey: 'ann', portraitKey: 'happy' };

afterEach(() => vi.restoreAllMocks());

describe('parsing and flattening a dialogue script', () => {
	const cases: [string, string, Seen[]][] = [
		['empty source', '', [{ text: '' }]],
		['only white space', '  \n\t\n', [{ text: '' }]],
		['one blank line breaks the page', 'Hello\n\nWorld', [{ text: 'Hello' }, { text: 'World' }]],
		[
			'no_page_break before the blank keeps one page',
			'Hello\n@no_page_break\n\nWorld',
			[{ text: 'Hello World' }]
		],
		[
			'no_page_break after the blank keeps one page',
			'Hello\n\n@NO_PAGE_BREAK\nWorld',
			[{ text: 'Hello World' }]
		],
		[
			'no_page_break cancelled by a speech line before the blank',
			'A\n@no_page_break\nB\n\nC',
			[{ text: 'A B' }, { text: 'C' }]
		],
		['absorbed blank lines stay absorbed', 'A\n@no_page_break\n\n\n\nB', [{ text: 'A B' }]],
		['several blank lines make one break', 'A\n\n\n\nB', [{ text: 'A' }, { text: 'B' }]],
		[
			'leading blank lines are ignored; CRLF trimmed',
			'\r\n\r\n  Ann: Hi  \r\n',
			[{ name: 'Ann', text: 'Hi' }]
		],
		['the first speaker names the page', 'Ann: Hi\nBob: Yo', [{ name: 'Ann', text: 'Hi Yo' }]],
		['a name needs text before ": "', ': Hi\nAnn:Hi\nA: b: c', [{ name: 'A', text: ': Hi Ann:Hi b: c' }]],
		['line_break joins without a space', 'One\n@line_break\nTwo', [{ text: 'One\nTwo' }]],
		[
			'portrait before the first line sets the start; after it, a point',
			'@portrait ann happy\nHello\n@portrait ann none_x\nthere',
			[{ start: { portrait: ann }, text: 'Hello there', points: ['5 portrait ann none_x'] }]
		],
		[
			'portrait none and the state carried to the next page',
			'@dialogue_sound ann beep\nA\n@PORTRAIT None\n\nB',
			[
				{
					start: { dialogueSound: { ownerKey: 'ann', profileKey: 'beep' } },
					text: 'A',
					points: ['1 portrait none']
				},
				{ start: { dialogueSound: { ownerKey: 'ann', profileKey: 'beep' }, portrait: null }, text: 'B' }
			]
		],
		['@WAIT with a unit waits its digits', '@WAIT 100ms\nHi', [{ text: 'Hi', points: ['0 wait 100'] }]],
		['@wait without digits is shown as text', 'Hi\n@wait ms', [{ text: 'Hi @wait ms' }]],
		['a negative wait is shown as text', '@wait -5', [{ text: '@wait -5' }]],
		[
			'a lone wait page between blank lines',
			'A\n\n@wait 1000\n\nB',
			[{ text: 'A' }, { text: '', points: ['0 wait 1000'] }, { text: 'B' }]
		],
		[
			'commands after the last blank make an empty page',
			'A\n\n@portrait ann happy',
			[{ text: 'A' }, { start: { portrait: ann }, text: '' }]
		],
		['only commands: one page without text', '@portrait ann happy', [{ start: { portrait: ann }, text: '' }]],
		['page_break alone does nothing by itself', 'A\n@page_break\nB', [{ text: 'A B' }]],
		[
			'page_break ends a pending no_page_break',
			'A\n@no_page_break\n@Page_Break\n\nB',
			[{ text: 'A' }, { text: 'B' }]
		],
		['page_break with more words is text', 'A\n@page_break now', [{ text: 'A @page_break now' }]],
		[
			'unknown and bare "@" commands are text',
			'@shout hey\n@ portrait a b',
			[{ text: '@shout hey @ portrait a b' }]
		],
		[
			'keys keep their case',
			'@portrait Ann Happy\nx',
			[{ start: { portrait: { npcKey: 'Ann', portraitKey: 'Happy' } }, text: 'x' }]
		],
		[
			'an astral character is one position',
			'😀 a\n@portrait ann happy\nb',
			[{ text: '😀 a b', points: ['3 portrait ann happy'] }]
		],
		[
			'points after a line break count the break',
			'ab\n@line_break\n@wait 5\ncd',
			[{ text: 'ab\ncd', points: ['3 wait 5'] }]
		]
	];

	it.each(cases)('%s', (_label, source, expected) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(seen(source)).toEqual(expected);
	});
});

describe('command lines', () => {
	it.each([
		[
			'@portrait player sad extra',
			{ command: 'portrait', portrait: { npcKey: 'player', portraitKey: 'sad' } },
			null
		],
		['@dialogue_sound NONE', { command: 'dialogue_sound', dialogueSound: null }, null],
		['@wait 0', { command: 'wait', waitMs: 0 }, null],
		['@line_break', { command: 'line_break' }, null],
		['@portrait ann', null, '@portrait requires <npc-key> <portrait-key> or "none": @portrait ann'],
		[
			'@dialogue_sound x',
			null,
			'@dialogue_sound requires <owner-key> <profile-key> or "none": @dialogue_sound x'
		],
		['@wait', null, '@wait requires a valid duration in ms: @wait'],
		['@jump 3', null, 'Unknown dialogue command: @jump 3'],
		['@no_page_break now', null, null]
	])('%s', (line, command, message) => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(parseDialogueCommand(line)).toEqual(command);
		if (message) expect(error).toHaveBeenCalledWith(message);
		else expect(error).not.toHaveBeenCalled();
	});
});
