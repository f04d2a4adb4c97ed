import { describe, expect, it } from 'vitest';
import type { Story, StoryMap } from '$model';
import { getActionDefinition } from '$runtime/actions/registry';
import type { ParameterDefinition, ParameterKind } from '$runtime/actions/types';
import {
	formatParameterPreview,
	formatParameterPreviewHover,
	formatWholeNumber,
	truncateText,
	type PreviewLookups
} from './parameter-preview';
import { parameterPreviewText } from './row-preview';

const kind = (type: ParameterKind, extra: Partial<ParameterDefinition> = {}): ParameterDefinition => ({
	label: 'P',
	type,
	defaultValue: '',
	...extra
});

const map = {
	id: 'm1',
	name: 'Village',
	initialActions: [
		{ id: 'a1', type: 'spawnNPCAction', inGameCharacterId: 'npc-1', characterId: 'c1' },
		{
			id: 'cond',
			isConditional: true,
			variableId: 'v1',
			comparison: '=',
			eqaulsTo: { type: 'constant', value: 1 },
			actions: [
				{ id: 'a2', type: 'showImageAction', imageId: 'img1', imageProperties: { inGameImageId: 'shown-1' } }
			]
		},
		{ id: 'a3', type: 'addStoryEventAction', storyEventId: 'e1', instanceId: 'inst-1' },
		{ id: 'a4', type: 'spawnNPCAction', inGameCharacterId: 'npc-ghost', characterId: 'missing' }
	],
	storyEvents: [{ id: 'e1', name: 'Meet the baker', actions: [] }]
} as unknown as StoryMap;

const story = {
	characters: [{ id: 'c1', name: 'Baker' }],
	images: [{ id: 'img1', name: 'Sunset' }],
	animations: [{ id: 'an1', name: 'Wave' }],
	audio: [{ id: 'au1', name: 'Bell' }],
	variables: [{ id: 'v1', name: 'Coins' }],
	maps: [map, { id: 'm2', name: 'Forest' }]
} as unknown as Story;

const lookups: PreviewLookups = { story, map };

describe('short forms', () => {
	it('truncates past 30 characters with an ellipsis', () => {
		const thirty = 'abcdefghij'.repeat(3);
		expect(truncateText(thirty)).toBe(thirty);
		expect(truncateText(`${thirty}k`)).toBe(`${thirty}…`);
		expect(truncateText('abcdef', 3)).toBe('abc…');
	});

	it.each([
		[12.6, '13'],
		[12.4, '12'],
		['7.5', '8'],
		[-0.2, '0'],
		[Number.NaN, '0'],
		['north', '0'],
		[Infinity, '0']
	])('formatWholeNumber(%s) is %s', (value, text) => {
		expect(formatWholeNumber(value)).toBe(text);
	});
});

describe('formatParameterPreview', () => {
	it.each<[string, ParameterDefinition, unknown, string | undefined]>([
		['number rounds', kind('number'), 12.6, '13'],
		['number zero is a value', kind('number'), 0, '0'],
		['position', kind('map-position'), { x: 10.4, y: 3 }, 'x: 10, y: 3'],
		['plug-in position', kind('position'), { x: 0, y: 0 }, 'x: 0, y: 0'],
		['position missing y', kind('map-position'), { x: 4 }, undefined],
		['boolean has none', kind('boolean'), true, undefined],
		[
			'enum label',
			kind('string-enum', { options: [{ value: 'disable', label: 'Disable' }] }),
			'disable',
			'Disable'
		],
		['enum unknown value', kind('string-enum', { options: [] }), 'toggle', 'toggle'],
		['image', kind('image'), 'img1', 'Sunset'],
		['unknown image', kind('image'), 'nope', undefined],
		['animation', kind('player-animation-picker'), 'an1', 'Wave'],
		['audio', kind('audio'), 'au1', 'Bell'],
		['character', kind('npc'), 'c1', 'Baker'],
		['placed npc', kind('in-map-npc'), 'npc-1', 'Baker'],
		['placed npc of a missing character', kind('in-map-npc'), 'npc-ghost', undefined],
		['player has no placed npc', kind('in-map-npc'), 'player', undefined],
		[
			'npc and animation',
			kind('npc-animation-picker'),
			{ inGameCharacterId: 'npc-1', animationId: 'an1' },
			'Baker - Wave'
		],
		['animation alone', kind('npc-animation-picker'), { inGameCharacterId: '', animationId: 'an1' }, 'Wave'],
		[
			'npc animation set',
			kind('npc-animation-set-picker'),
			{ inGameCharacterId: 'npc-1', animations: {} },
			'Baker'
		],
		['image placed inside a conditional', kind('in-map-image'), 'shown-1', 'Sunset'],
		['image properties', kind('set-image-properties'), { inGameImageId: 'shown-1', opacity: 1 }, 'Sunset'],
		['image properties without image', kind('set-image-properties'), { inGameImageId: '' }, undefined],
		['story event', kind('story-event-id'), 'e1', 'Meet the baker'],
		['placed event', kind('in-map-story-event'), 'inst-1', 'Meet the baker'],
		['map and position', kind('map-and-position'), { mapId: 'm2', position: { x: 1, y: 2 } }, 'Forest'],
		['no map chosen', kind('map-and-position'), { mapId: '' }, undefined],
		['variable', kind('variable'), 'v1', 'Coins'],
		['constant number', kind('variable-value'), { type: 'constant', value: 2.5 }, '3'],
		['constant boolean', kind('variable-value'), { type: 'constant', value: false }, 'false'],
		[
			'constant text',
			kind('variable-value'),
			{ type: 'constant', value: 'x'.repeat(40) },
			`${'x'.repeat(30)}…`
		],
		['empty constant', kind('variable-value'), { type: 'constant', value: '' }, undefined],
		['variable reference', kind('variable-value'), { type: 'variable', variableId: 'v1' }, 'Coins'],
		['choices have none', kind('choices'), [{ text: 'Yes' }], undefined],
		['empty text', kind('string'), '', undefined],
		['null', kind('number'), null, undefined],
		['empty path', kind('path'), [], undefined]
	])('%s', (_name, parameter, value, expected) => {
		expect(formatParameterPreview(parameter, value, lookups)).toBe(expected);
	});

	it('shortens text and gives the long first line as hover text', () => {
		const line31 = 'The baker waves from the door!!';
		expect(line31).toHaveLength(31);
		const dialogue = kind('dialogue-source');
		expect(formatParameterPreview(dialogue, `${line31}\nSecond line`, lookups)).toBe(
			`${line31.slice(0, 30)}…`
		);
		expect(formatParameterPreviewHover(dialogue, `${line31}\nSecond line`)).toBe(line31);
		expect(formatParameterPreviewHover(dialogue, `${line31.slice(0, 30)}\n${line31}`)).toBeUndefined();
		expect(formatParameterPreviewHover(kind('number'), line31)).toBeUndefined();
	});
});

describe('row badge text', () => {
	it('previews a built-in action parameter from the current story', () => {
		const definition = getActionDefinition('dialogueAction')!;
		const text = 'a'.repeat(31);
		expect(
			parameterPreviewText(
				{ id: 'd', type: 'dialogueAction', dialogueSource: text },
				'dialogueSource',
				definition.parameterDefs.dialogueSource
			)
		).toEqual({ text: `${'a'.repeat(30)}…`, hover: text });
		expect(parameterPreviewText({ id: 'w', type: 'waitTimerAction' }, 'duration', kind('number'))).toEqual({
			text: ''
		});
	});
});
