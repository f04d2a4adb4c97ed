import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flattenActions } from './map';
import { maxConditionalNesting, maxStoryDataDepth, shownLabel } from './limits';
import { deepCopy, defaultStory, type Story } from './story';
import { checkStoryNesting, repairStory, StoryTooDeepError } from './story-repair';

beforeEach(() => {
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
	vi.restoreAllMocks();
});

type Loose = Record<string, unknown>;
const story = (changes: Loose): Loose => ({ ...deepCopy(defaultStory), ...changes });
const action = (id: string) => ({ id, type: 'waitAction' });
const conditional = (id: string, actions: unknown[]) => ({
	id,
	isConditional: true,
	variableId: '',
	comparison: '=',
	actions
});
const map = (id: string, changes: Loose = {}) => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [],
	mapObjects: [],
	initialActions: [],
	storyEvents: [],
	...changes
});

/** Conditionals nested `levels` deep around one action. */
function nested(levels: number): unknown[] {
	let actions: unknown[] = [action('leaf')];
	for (let level = 0; level < levels; level++) actions = [conditional(`c${level}`, actions)];
	return actions;
}

describe('repairing a story read from a file', () => {
	it('leaves a sound story as it was and reports nothing', () => {
		const sound = story({ maps: [map('a', { initialActions: [conditional('c', [action('x')])] })] });
		const before = deepCopy(sound);
		const { story: repaired, repairs } = repairStory(sound);
		expect(repairs).toEqual([]);
		expect(repaired).toEqual(before);
	});

	it.each<[string, Loose, (repaired: Story) => void, RegExp]>([
		[
			'maps that are an object',
			{ maps: { 'map-a': map('map-a') } },
			(s) => expect(s.maps.map((m) => m.id)).toEqual(['first-map-rakjdawa']),
			/^"maps" was an object, not a list; it was reset\.$/
		],
		[
			'maps that are text',
			{ maps: 'map-a' },
			(s) => expect(s.maps).toHaveLength(1),
			/^"maps" was text, not a list/
		],
		[
			'a player that is text',
			{ player: 'hero' },
			(s) => expect(s.player).toEqual(defaultStory.player),
			/^"player" was text, not an object/
		],
		[
			'metadata that is a list',
			{ metadata: [3] },
			(s) => expect(s.metadata).toEqual(defaultStory.metadata),
			/^"metadata" was a list, not an object/
		],
		[
			'a game config that is a number',
			{ gameConfig: 7 },
			(s) => expect(s.gameConfig).toEqual(defaultStory.gameConfig),
			/^"gameConfig" was a number/
		],
		[
			'layouts that are text',
			{ gameUI: { dialogLayouts: 'x', choiceLayouts: [], defaultDialogLayoutId: 5 } },
			(s) => {
				expect(s.gameUI.dialogLayouts.map((l) => l.id)).toEqual(['dialogue-layout-1']);
				expect(s.gameUI.defaultDialogLayoutId).toBe('dialogue-layout-1');
				expect(s.gameUI.defaultChoiceLayoutId).toBeUndefined();
			},
			/^"gameUI": "dialogLayouts" was text/
		],
		[
			'a story name that is an object',
			{ storyName: { text: 'x' } },
			(s) => expect(s.storyName).toBe(''),
			/^"storyName" was an object, not text/
		],
		[
			'a map whose lists are the wrong kind',
			{ maps: [map('a', { terrainLayers: 'x', storyEvents: { e: 1 }, initialActions: null })] },
			(s) => {
				expect(s.maps[0]).toMatchObject({ terrainLayers: [], storyEvents: [], initialActions: [] });
			},
			/^The map "a": "terrainLayers" was text, not a list/
		],
		[
			'entries of a list that are not records',
			{ characters: [1, null, { id: 'npc', name: 'Ann' }, 'x'] },
			(s) => expect(s.characters.map((c) => c.id)).toEqual(['npc']),
			/^3 entries of "characters" were not a record and were dropped\.$/
		],
		[
			'a conditional without a list of actions',
			{ maps: [map('a', { initialActions: [{ id: 'c', isConditional: true, actions: 'x' }] })] },
			(s) => expect(s.maps[0].initialActions[0]).toMatchObject({ actions: [] }),
			/^A conditional of map "a" had no list of actions/
		]
	])('%s: the field becomes its default', (_case, changes, check, line) => {
		const { story: repaired, repairs } = repairStory(story(changes));
		check(repaired);
		expect(repairs[0]).toMatch(line);
	});

	it.each<[string, Loose, (repaired: Story) => void]>([
		[
			'a game of 100000 x 100000 at zoom Infinity',
			{ gameConfig: { width: 100000, height: 100000, zoom: Infinity, mode: 'fit' } },
			(s) => expect(s.gameConfig).toMatchObject({ width: 4096, height: 4096, zoom: 50 })
		],
		[
			'a game of -5 x 0 at zoom 0',
			{ gameConfig: { width: -5, height: 0, zoom: 0, mode: 'fit' } },
			(s) => expect(s.gameConfig).toMatchObject({ width: 1, height: 1, zoom: 0.1 })
		],
		[
			'a width that is text and a zoom that is NaN',
			{ gameConfig: { width: '800', height: 600, zoom: NaN } },
			(s) => expect(s.gameConfig).toMatchObject({ width: 1280, height: 600, zoom: 5 })
		],
		[
			'map tile sizes of Infinity and 1, and map zooms of 0 and 1e9',
			{
				maps: [map('a', { tileSize: Infinity, zoom: 0 }), map('b', { tileSize: 1, zoom: 1e9 })]
			},
			(s) => {
				expect(s.maps.map((m) => [m.tileSize, m.zoom])).toEqual([
					[512, 0],
					[4, 50]
				]);
			}
		],
		[
			'tilesets and autotiles with tile sizes of 1e12 and NaN',
			{
				terrainTilesets: [{ id: 't', name: 'T', tileSize: 1e12, src: '' }],
				terrains: [{ id: 'u', name: 'U', tileSize: NaN }]
			},
			(s) => {
				expect(s.terrainTilesets?.[0].tileSize).toBe(512);
				expect(s.terrains?.[0].tileSize).toBe(16);
			}
		]
	])('brings %s into range', (_case, changes, check) => {
		const { story: repaired, repairs } = repairStory(story(changes));
		check(repaired);
		expect(repairs.length).toBeGreaterThan(0);
	});

	it('gives later duplicates fresh ids: maps, events, and actions anywhere in a map', () => {
		const { story: repaired, repairs } = repairStory(
			story({
				maps: [
					map('map-a', {
						name: 'First',
						initialActions: [action('x'), conditional('c', [action('x'), action('y')])],
						storyEvents: [
							{ id: 'e', name: 'One', actions: [action('y')] },
							{ id: 'e', name: 'Two', actions: [action('c')] }
						]
					}),
					map('map-a', { name: 'Second', initialActions: [action('x')] }),
					map('', { name: 'Third' })
				]
			})
		);
		const [first, second, third] = repaired.maps;
		expect(first.id).toBe('map-a');
		expect(second.id).not.toBe('map-a');
		expect(third.id).toMatch(/^[0-9a-z]{1,8}$/);
		expect(first.storyEvents.map((e) => e.id)[0]).toBe('e');
		expect(first.storyEvents[1].id).not.toBe('e');
		// The first record of an id keeps it, in the order the actions are written.
		const ids = flattenActions(first).map((a) => a.id);
		expect(new Set(ids).size).toBe(ids.length);
		expect((first.initialActions[0] as { id: string }).id).toBe('x');
		const inner = (first.initialActions[1] as { actions: { id: string }[] }).actions;
		expect(inner[0].id).not.toBe('x');
		expect(inner[1].id).toBe('y');
		expect(first.storyEvents[0].actions[0].id).not.toBe('y');
		expect(first.storyEvents[1].actions[0].id).not.toBe('c');
		// Ids are unique per map: the second map's "x" stays.
		expect(second.initialActions[0].id).toBe('x');
		expect(repairs).toContain(`Two maps had the id "map-a"; the later one now has the id "${second.id}".`);
		expect(repairs.filter((line) => line.startsWith('Two actions of map "First"'))).toHaveLength(3);
	});

	it('gives duplicate records of the other lists fresh ids', () => {
		const twice = (extra: Loose = {}) => [
			{ id: 'k', name: 'a', ...extra },
			{ id: 'k', name: 'b', ...extra }
		];
		const { story: repaired } = repairStory(
			story({
				characters: twice({ portraits: twice() }),
				animations: twice(),
				images: twice(),
				variables: twice(),
				maps: [map('m', { terrainLayers: twice({ terrainGrid: {} }), mapObjects: twice() })]
			})
		);
		const distinct = (list: { id: string }[] | undefined) => new Set(list?.map((r) => r.id)).size;
		expect(distinct(repaired.characters)).toBe(2);
		expect(distinct(repaired.characters[0].portraits)).toBe(2);
		expect(distinct(repaired.animations)).toBe(2);
		expect(distinct(repaired.images)).toBe(2);
		expect(distinct(repaired.variables)).toBe(2);
		expect(distinct(repaired.maps[0].terrainLayers)).toBe(2);
		expect(distinct(repaired.maps[0].mapObjects)).toBe(2);
	});

	it('leaves what is absent absent, so the readers keep their own fallbacks (a missing game zoom is 1)', () => {
		const sparse = { metadata: { schemaVersion: 3 }, maps: [{ id: 'm' }] };
		const { story: repaired, repairs } = repairStory(sparse);
		expect(repairs).toEqual([]);
		expect(Object.keys(repaired).sort()).toEqual(['maps', 'metadata']);
		// Inside a map the lists are put in empty and the grid gets a cell size.
		expect(repaired.maps[0]).toEqual({
			id: 'm',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		});
	});

	it('keeps keys it does not know', () => {
		const odd = story({ maps: [map('m', { weather: 'rain' })], futureKey: { a: 1 } });
		const { story: repaired } = repairStory(odd);
		expect(repaired).toMatchObject({ futureKey: { a: 1 }, maps: [{ weather: 'rain' }] });
	});
});

describe('the nesting limits', () => {
	it('accepts conditionals nested up to the limit and refuses one level more, naming the event', () => {
		const withEvent = (levels: number) =>
			story({
				maps: [map('m', { name: 'Cave', storyEvents: [{ id: 'e', name: 'Boss', actions: nested(levels) }] })]
			});
		expect(() => checkStoryNesting(withEvent(maxConditionalNesting))).not.toThrow();
		expect(() => checkStoryNesting(withEvent(maxConditionalNesting + 1))).toThrow(
			new StoryTooDeepError(
				`The event "Boss" on map "Cave" nests conditionals more than ${maxConditionalNesting} levels deep.`
			)
		);
	});

	it('names the start actions of a map, and walks 10,000 levels without recursing', () => {
		const deep = story({ maps: [map('m', { name: 'Hall', initialActions: nested(10_000) })] });
		expect(() => checkStoryNesting(deep)).toThrow(/^The start actions of map "Hall" nest conditionals/);
	});

	it('refuses any other data nested deeper than the data limit, naming its top-level key', () => {
		let value: unknown = 'end';
		for (let level = 0; level < 50_000; level++) value = [value];
		expect(() => checkStoryNesting(story({ gameUI: value }))).toThrow(
			`The story's "gameUI" holds data nested more than ${maxStoryDataDepth} levels deep.`
		);
		value = 'end';
		for (let level = 0; level < maxStoryDataDepth - 1; level++) value = { v: value };
		expect(() => checkStoryNesting(story({ extra: value }))).not.toThrow();
	});

	it('cuts a long or odd name in the message', () => {
		const name = 'n'.repeat(100_000);
		const long = story({ maps: [map('m', { name, initialActions: nested(maxConditionalNesting + 1) })] });
		expect(() => checkStoryNesting(long)).toThrow(`map "${shownLabel(name, 60)}"`);
	});
});
