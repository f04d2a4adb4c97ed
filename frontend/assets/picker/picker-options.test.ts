import { describe, expect, it } from 'vitest';
import type { Story } from '$model';
import { normalizePickerKind } from './picker-kinds';
import {
	allPickerOptions,
	animationOwners,
	offeredOptions,
	builtInPickerOptions,
	pickerSelection,
	PickerSearch,
	searchOptions
} from './picker-options';

const story = {
	animations: [
		{ id: 'a1', name: 'Walk left', url: 'walk.png', frameWidth: 16, frameHeight: 16, frameRate: 4 },
		{ id: 'a2', name: 'Idle', url: 'idle.png', hidden: true },
		{ id: 'a3', name: '', url: '' },
		{ id: 'a4', name: 'Torch', url: 'torch.png', metadata: { packName: 'Dungeon Kit', author: 'Ada' } },
		{ id: 'a5', name: 'Hidden-ish', url: 'x.png', hidden: 'true' }
	],
	images: [
		{ id: 'i1', name: 'Cat', url: 'cat.png' },
		{ id: 'i2', name: 'Portrait', url: 'p.png', hidden: true },
		{ id: 7, name: 'Broken id' },
		'not a record'
	],
	audio: [{ id: 's1', name: 'Boom', key: 'boom.wav', metadata: { packName: 5, author: 'Zed' } }],
	characters: [
		{ id: 'c1', name: 'Bob', animations: ['a1', 'a2'], animationSet: { down: 'a2' }, hidden: true },
		{ id: 'c2', name: '', animations: ['a4'] },
		{ id: 'c3', name: 'Bobby Tables', animations: ['a1'] }
	],
	terrainTilesets: [{ id: 't1', name: 'Grass', src: 'grass.png' }],
	terrains: [{ id: 'g1', name: 'Water', terrainSrc: 'water.png', tileSize: 0, hidden: true }],
	mapObjects: [{ id: 'm1', name: '', src: 'fire.png', type: 'animated' }],
	player: { animations: ['a4'], animationSet: {} }
} as unknown as Story;

const names = (type: string, s: unknown = story) =>
	allPickerOptions(normalizePickerKind(type), s as Story).map(
		(option) => `${option.id}:${option.name}${option.hidden ? ' (hidden)' : ''}`
	);

describe('allPickerOptions', () => {
	it.each([
		['audio', ['s1:Boom']],
		['animation', ['a1:Walk left', 'a2:Idle (hidden)', 'a3:Untitled animation', 'a4:Torch', 'a5:Hidden-ish']],
		['image', ['i1:Cat', 'i2:Portrait (hidden)']],
		['sprite', ['i1:Cat', 'i2:Portrait (hidden)']],
		['npc', ['c1:Bob', 'c2:Untitled NPC', 'c3:Bobby Tables']],
		['tileset', ['t1:Grass']],
		['autotile', ['g1:Water']],
		['Map_Object', ['m1:Untitled map object']],
		['player', ['player:Player']],
		['weapon', []],
		['', []]
	])('%s lists %j', (type, expected) => {
		expect(names(type)).toEqual(expected);
	});

	it('lists no player for a story without one, and nothing for no story', () => {
		expect(names('player', { ...story, player: null })).toEqual([]);
		expect(names('image', null)).toEqual([]);
		expect(names('image', { images: 'many' })).toEqual([]);
	});

	it('gives each kind its preview', () => {
		const first = (type: string) => allPickerOptions(normalizePickerKind(type), story)[0].preview;
		expect(first('audio')).toEqual({ type: 'audio', audioKey: 'boom.wav', icon: 'graphic_eq' });
		expect(first('animation')).toEqual({
			type: 'animation',
			animation: { src: 'walk.png', frameWidth: 16, frameHeight: 16, frameRate: 4 },
			icon: 'animation'
		});
		expect(first('image')).toEqual({ type: 'image', src: 'cat.png', icon: 'image' });
		expect(first('tileset')).toEqual({ type: 'image', src: 'grass.png', icon: 'grid_view' });
		expect(first('autotile')).toEqual({
			type: 'autotile',
			src: 'water.png',
			tileSize: 16,
			terrainMode: 'wang',
			icon: 'terrain'
		});
		// An animated map object shows its whole strip as a picture.
		expect(first('map-object')).toEqual({ type: 'image', src: 'fire.png', icon: 'deployed_code' });
		// Bob's "down" slot names a hidden animation with a strip: hidden animations still draw.
		expect(first('npc')).toMatchObject({ type: 'animation', animation: { src: 'idle.png' }, icon: 'group' });
		expect(first('player')).toMatchObject({ animation: { src: 'torch.png' } });
	});

	it('keeps pack metadata only as text', () => {
		expect(allPickerOptions('animation', story)[3].metadata).toEqual({
			packName: 'Dungeon Kit',
			author: 'Ada'
		});
		expect(allPickerOptions('audio', story)[0].metadata).toEqual({ author: 'Zed' });
	});
});

describe('offeredOptions', () => {
	const animations = allPickerOptions('animation', story);
	const ids = (list: { id: string }[]) => list.map((option) => option.id);

	it.each<[string, { includeHidden?: boolean; filterIds?: string[] }, string[]]>([
		['hidden records are left out', {}, ['a1', 'a3', 'a4', 'a5']],
		['unless asked for', { includeHidden: true }, ['a1', 'a2', 'a3', 'a4', 'a5']],
		['a list keeps only its ids, in story order', { filterIds: ['a4', 'a1', 'gone'] }, ['a1', 'a4']],
		['an empty list keeps nothing', { filterIds: [] }, []],
		['a listed hidden id stays hidden unless asked for', { filterIds: ['a2'] }, []],
		['a listed hidden id when asked for', { filterIds: ['a2'], includeHidden: true }, ['a2']]
	])('%s', (_name, options, expected) => {
		expect(ids(offeredOptions(animations, options))).toEqual(expected);
	});
});

describe('search', () => {
	const animations = allPickerOptions('animation', story);
	const owners = animationOwners(story);
	const found = (query: string) => searchOptions(animations, query, owners).map((option) => option.id);

	it('knows who owns each animation', () => {
		expect(Object.fromEntries(owners)).toEqual({
			a1: ['bob', 'bobby tables'],
			a2: ['bob'],
			a4: ['player']
		});
	});

	it.each([
		['', ['a1', 'a2', 'a3', 'a4', 'a5']],
		['   ', ['a1', 'a2', 'a3', 'a4', 'a5']],
		// Bob's animations, though no name holds "bob".
		['bob', ['a1', 'a2']],
		['  BOB ', ['a1', 'a2']],
		['tables', ['a1']],
		['player', ['a4']],
		['walk', ['a1']],
		['dungeon', ['a4']],
		['ada', ['a4']],
		['untitled', ['a3']],
		['zzz', []]
	])('%j finds %j', (query, expected) => {
		expect(found(query)).toEqual(expected);
	});

	it('one search typed letter by letter, shortened and changed finds what a fresh search finds', () => {
		const search = new PickerSearch(animations, owners);
		for (const query of [
			'w',
			'wa',
			'wal',
			'wa',
			'b',
			'bo',
			'bob',
			'bobby',
			'bob',
			'tor',
			'',
			'to',
			'xx',
			'x'
		])
			expect(search.filter(query).map((option) => option.id)).toEqual(found(query));
	});

	it('matches owners only when given them', () => {
		expect(searchOptions(animations, 'bob').map((option) => option.id)).toEqual([]);
	});
});

describe('pickerSelection', () => {
	const all = allPickerOptions('animation', story);
	const offered = offeredOptions(all, {});

	it.each([
		[null, 'empty'],
		['', 'empty'],
		['a1', 'offered'],
		['a2', 'unlisted'],
		['gone', 'missing']
	])('%j is %s', (value, state) => {
		expect(pickerSelection(value, offered, all).state).toBe(state);
	});

	it('keeps the id of a missing record', () => {
		expect(pickerSelection('gone', offered, all)).toEqual({ state: 'missing', id: 'gone' });
	});

	it.each([
		['actor-fallback-down', 'builtIn', 'fallback down'],
		['actor-fallback-idle', 'builtIn', 'fallback idle'],
		['actor-fallback-sideways', 'missing', undefined],
		['a1', 'offered', 'Walk left']
	])('a built-in animation is shown as one: %s is %s', (value, state, name) => {
		const selection = pickerSelection(value, offered, all, builtInPickerOptions('animation'));
		expect(selection.state).toBe(state);
		expect('option' in selection ? selection.option.name : undefined).toBe(name);
	});

	it('only animations have built-in records', () => {
		expect(builtInPickerOptions('sprite')).toEqual([]);
		expect(builtInPickerOptions('animation').map((option) => option.id)).toEqual([
			'actor-fallback-idle',
			'actor-fallback-right',
			'actor-fallback-up',
			'actor-fallback-down',
			'actor-fallback-left'
		]);
	});
});
