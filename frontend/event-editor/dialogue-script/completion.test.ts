import { describe, expect, it } from 'vitest';
import {
	applyCompletion,
	completionOptions,
	completionPhaseOf,
	filterOptions,
	labelParts,
	lineBeforeCaret,
	type CompletionPhase
} from './completion';
import { dialogueFixtureStory, hostileName } from './fixture-story';

describe('completion phase of the line before the caret', () => {
	it.each([
		['@', { phase: 'command', filter: '' }],
		['@por', { phase: 'command', filter: 'por' }],
		['@portrait ', { phase: 'arg1', command: 'portrait', filter: '' }],
		['@Portrait  bo', { phase: 'arg1', command: 'portrait', filter: 'bo' }],
		['@wait 5', { phase: 'arg1', command: 'wait', filter: '5' }],
		['@portrait bob ', { phase: 'arg2', command: 'portrait', arg1: 'bob', filter: '' }],
		['@dialogue_sound player vo', { phase: 'arg2', command: 'dialogue_sound', arg1: 'player', filter: 'vo' }]
	] as const)('%j -> %o', (line, phase) => {
		expect(completionPhaseOf(line)).toEqual(phase);
	});

	it.each([
		['  @wait', 'the "@" is not first on the line'],
		['Bob: @wait', 'speech'],
		['@line_break ', 'a command without arguments'],
		['@no_page_break x', 'a command without arguments'],
		['@wait 500 ', 'wait has no second argument'],
		['@portrait bob happy ', 'no third argument'],
		['@unknown ', 'not a command'],
		['@por-', 'not a word'],
		['', 'an empty line']
	])('%j gives none (%s)', (line) => {
		expect(completionPhaseOf(line)).toBeNull();
	});

	it('takes only the caret line up to the caret', () => {
		expect(lineBeforeCaret('Bob: hi\n@portrait bob happy', 13)).toBe('@port');
		expect(lineBeforeCaret('@wait', 0)).toBe('');
	});
});

const labels = (phase: CompletionPhase, story = dialogueFixtureStory(), filter = phase.filter) =>
	filterOptions(completionOptions(story, phase).options, filter).map((option) => option.label);

describe('options of each phase', () => {
	it('filters commands by subsequence: "w" leaves wait, "pt" leaves portrait', () => {
		expect(labels({ phase: 'command', filter: '' })).toEqual([
			'portrait',
			'dialogue_sound',
			'wait',
			'line_break',
			'no_page_break'
		]);
		expect(labels({ phase: 'command', filter: 'w' })).toEqual(['wait']);
		expect(labels({ phase: 'command', filter: 'pt' })).toEqual(['portrait']);
		expect(labels({ phase: 'command', filter: 'EA' })).toEqual(['line_break', 'no_page_break']);
		expect(
			completionOptions(dialogueFixtureStory(), { phase: 'command', filter: 'x' }).emptyMessage
		).toBeUndefined();
	});

	it('offers portrait owners with portraits, by key or else by name, each with its first portrait', () => {
		const story = dialogueFixtureStory();
		const { options, emptyMessage } = completionOptions(story, {
			phase: 'arg1',
			command: 'portrait',
			filter: ''
		});
		expect(options.map((option) => option.value)).toEqual(['none', 'player', 'bob', hostileName]);
		expect(emptyMessage).toBe('No NPCs with portraits');
		expect(options[1].previewData).toEqual({ src: 'hero.png', sourceType: 'static', animationConfig: {} });
		expect(options[2].previewData).toMatchObject({
			src: 'bob-strip.png',
			sourceType: 'animated',
			animationConfig: { frameWidth: 32, frameHeight: 24, frameRate: 8 }
		});
		// A portrait without a picture gives no preview.
		expect(options[3].previewData).toBeUndefined();
	});

	it('offers the portraits of the chosen owner, or says there are none', () => {
		const story = dialogueFixtureStory();
		expect(labels({ phase: 'arg2', command: 'portrait', arg1: 'player', filter: '' }, story)).toEqual([
			'happy',
			'sad'
		]);
		expect(labels({ phase: 'arg2', command: 'portrait', arg1: 'bob', filter: '' }, story)).toEqual([
			'talking'
		]);
		const nobody = completionOptions(story, {
			phase: 'arg2',
			command: 'portrait',
			arg1: 'nobody',
			filter: ''
		});
		expect(nobody).toEqual({ options: [], emptyMessage: 'No portraits for this NPC' });
	});

	it('offers sound owners with hints: the player, characters, and layouts by their key', () => {
		const { options, emptyMessage } = completionOptions(dialogueFixtureStory(), {
			phase: 'arg1',
			command: 'dialogue_sound',
			filter: ''
		});
		expect(options).toEqual([
			{ value: 'none', label: 'none' },
			{ value: 'player', label: 'player', helperText: 'Player' },
			{ value: 'bob', label: 'bob', helperText: 'Bob' },
			{ value: 'old_radio', label: 'old_radio', helperText: 'Old Radio!' }
		]);
		expect(emptyMessage).toBeUndefined();
	});

	it('says "No dialogue sound profiles" when only "none" is offered and the filter rules it out', () => {
		const story = dialogueFixtureStory({ sounds: false });
		const phase = { phase: 'arg1', command: 'dialogue_sound', filter: 'bob' } as const;
		const list = completionOptions(story, phase);
		expect(list.emptyMessage).toBe('No dialogue sound profiles');
		expect(filterOptions(list.options, 'bob')).toEqual([]);
	});

	it('offers the profiles of the player, a character or a layout', () => {
		const story = dialogueFixtureStory();
		const of = (arg1: string) =>
			labels({ phase: 'arg2', command: 'dialogue_sound', arg1, filter: '' }, story);
		expect(of('player')).toEqual(['voice']);
		expect(of('bob')).toEqual(['low']);
		expect(of('old_radio')).toEqual(['static']);
		expect(
			completionOptions(story, { phase: 'arg2', command: 'dialogue_sound', arg1: 'mute', filter: '' })
		).toEqual({
			options: [],
			emptyMessage: 'No sound profiles for this owner'
		});
	});

	it('offers the three pause lengths with their hint', () => {
		const { options } = completionOptions(dialogueFixtureStory(), {
			phase: 'arg1',
			command: 'wait',
			filter: ''
		});
		expect(options.map((option) => [option.value, option.helperText])).toEqual([
			['250', 'Specify duration in ms'],
			['500', 'Specify duration in ms'],
			['1000', 'Specify duration in ms']
		]);
	});

	it('a story with broken character lists gives no options instead of failing', () => {
		const story = dialogueFixtureStory();
		(story as unknown as { characters: unknown }).characters = [null, 5];
		const list = completionOptions(story, { phase: 'arg1', command: 'portrait', filter: '' });
		expect(list.options.map((option) => option.value)).toEqual(['none', 'player']);
	});
});

describe('matched characters', () => {
	it('are taken greedily from the left, case-insensitive', () => {
		expect(labelParts('portrait', 'pt')).toEqual([
			{ text: 'p', matched: true },
			{ text: 'or', matched: false },
			{ text: 't', matched: true },
			{ text: 'rait', matched: false }
		]);
		expect(labelParts('no_page_break', 'AA')).toEqual([
			{ text: 'no_p', matched: false },
			{ text: 'a', matched: true },
			{ text: 'ge_bre', matched: false },
			{ text: 'a', matched: true },
			{ text: 'k', matched: false }
		]);
		expect(labelParts('wait', '')).toEqual([{ text: 'wait', matched: false }]);
	});
});

describe('choosing an option', () => {
	it.each([
		[
			'a command taking arguments goes on',
			'@p',
			{ phase: 'command', filter: 'p' },
			'portrait',
			'@portrait ',
			true
		],
		[
			'a command without arguments ends',
			'x\n@li',
			{ phase: 'command', filter: 'li' },
			'line_break',
			'x\n@line_break',
			false
		],
		[
			'an owner goes on to its portraits',
			'@portrait pl',
			{ phase: 'arg1', command: 'portrait', filter: 'pl' },
			'player',
			'@portrait player ',
			true
		],
		[
			'"none" ends',
			'@portrait n',
			{ phase: 'arg1', command: 'portrait', filter: 'n' },
			'none',
			'@portrait none',
			false
		],
		[
			'a wait length ends',
			'@wait ',
			{ phase: 'arg1', command: 'wait', filter: '' },
			'500',
			'@wait 500',
			false
		],
		[
			'a portrait ends',
			'@portrait bob ta',
			{ phase: 'arg2', command: 'portrait', arg1: 'bob', filter: 'ta' },
			'talking',
			'@portrait bob talking',
			false
		]
	] as const)('%s', (_name, text, phase, value, expected, continues) => {
		const result = applyCompletion(text, text.length, phase, value);
		expect(result).toEqual({ text: expected, caret: expected.length, continues });
	});

	it('keeps the text after the caret', () => {
		expect(applyCompletion('@wa\nBob: hi', 3, { phase: 'command', filter: 'wa' }, 'wait')).toEqual({
			text: '@wait \nBob: hi',
			caret: 6,
			continues: true
		});
	});
});
