import { describe, expect, it } from 'vitest';
import type { Story } from '$model';
import type { AssetCategory } from '$assets/registry/asset-categories';
import type { AssetEntry } from '$assets/registry/asset-entry';
import {
	assetPreview,
	buildMapObjectPreview,
	characterPreview,
	pickPreviewAnimation,
	toPreviewAnimation
} from './asset-preview';

const strip = (id: string, url: string, extra: Record<string, unknown> = {}) => ({
	id,
	name: id,
	url,
	frameWidth: 32,
	frameHeight: 48,
	frameRate: 8,
	margin: 0,
	spacing: 0,
	...extra
});

describe('toPreviewAnimation', () => {
	it.each([
		['no record', null, null],
		['a record without url', { id: 'a', frameWidth: 16 }, null],
		['an empty url', strip('a', ''), null],
		['a url that is not text', { url: 42 }, null],
		[
			'a whole record',
			strip('a', 'walk.png'),
			{ src: 'walk.png', frameWidth: 32, frameHeight: 48, frameRate: 8 }
		],
		[
			'sizes that are not positive finite numbers count as 16',
			strip('a', 'walk.png', { frameWidth: 0, frameHeight: -3, frameRate: undefined }),
			{ src: 'walk.png', frameWidth: 16, frameHeight: 16, frameRate: 4 }
		],
		[
			'NaN, Infinity and text sizes count as 16, a NaN rate as 4',
			strip('a', 'walk.png', { frameWidth: NaN, frameHeight: '24', frameRate: NaN }),
			{ src: 'walk.png', frameWidth: 16, frameHeight: 16, frameRate: 4 }
		],
		[
			'a zero rate is kept (the strip stays on its first frame)',
			strip('a', 'walk.png', { frameWidth: Infinity, frameRate: 0 }),
			{ src: 'walk.png', frameWidth: 16, frameHeight: 48, frameRate: 0 }
		]
	])('%s', (_name, record, expected) => {
		expect(toPreviewAnimation(record)).toEqual(expected);
	});
});

describe('pickPreviewAnimation', () => {
	const catalogue = [
		strip('down', 'down.png'),
		strip('left', 'left.png'),
		strip('right', ''),
		strip('up', 'up.png'),
		strip('extra', 'extra.png')
	];

	it.each([
		['the "down" slot first', { up: 'up', left: 'left', down: 'down' }, [], 'down'],
		['then "left" before "right" and "up"', { up: 'up', right: 'left', left: 'left' }, [], 'left'],
		['a slot whose animation has no url is passed over', { right: 'right', up: 'up' }, [], 'up'],
		['a slot naming no animation is passed over', { down: 'gone' }, ['extra'], 'extra'],
		['the listed ids after the slots, empty ones skipped', {}, ['', 'right', 'extra'], 'extra'],
		['nothing usable gives null', { down: 'right' }, ['gone'], null],
		['no set and no ids give null', undefined, undefined, null],
		['slots that are not text are skipped', { down: 7, left: null }, ['left'], 'left']
	])('%s', (_name, set, ids, expected) => {
		const picked = pickPreviewAnimation(set, ids, catalogue);
		expect(picked?.id ?? null).toBe(expected);
	});

	it('gives null for a catalogue that is not a list', () => {
		expect(pickPreviewAnimation({ down: 'down' }, [], { down: catalogue[0] })).toBeNull();
	});
});

describe('characterPreview', () => {
	it('draws the picked animation with the icon "group"', () => {
		const preview = characterPreview({ animationSet: { left: 'b' }, animations: ['a'] }, [
			strip('a', 'a.png'),
			strip('b', 'b.png', { frameRate: 2 })
		]);
		expect(preview).toEqual({
			type: 'animation',
			animation: { src: 'b.png', frameWidth: 32, frameHeight: 48, frameRate: 2 },
			icon: 'group'
		});
	});

	it('has no animation for a character without usable animations', () => {
		expect(characterPreview({ name: 'Bob' }, [])).toEqual({
			type: 'animation',
			animation: null,
			icon: 'group'
		});
		expect(characterPreview(null, null).animation).toBeNull();
	});
});

describe('buildMapObjectPreview', () => {
	it.each([
		[
			'an animated object plays its strip',
			{
				type: 'animated',
				src: 'fire.png',
				animationConfig: { frameWidth: 8, frameHeight: 12, frameRate: 6 }
			},
			{
				type: 'animation',
				animation: { src: 'fire.png', frameWidth: 8, frameHeight: 12, frameRate: 6 },
				icon: 'deployed_code'
			}
		],
		[
			'an animated object without a frame config uses 16 px frames at 4 frames a second',
			{ type: 'animated', src: 'fire.png' },
			{
				type: 'animation',
				animation: { src: 'fire.png', frameWidth: 16, frameHeight: 16, frameRate: 4 },
				icon: 'deployed_code'
			}
		],
		[
			'an animated object without a source has no animation',
			{ type: 'animated', src: '' },
			{ type: 'animation', animation: null, icon: 'deployed_code' }
		],
		[
			'a static object shows its picture',
			{ type: 'static', src: 'tree.png' },
			{ type: 'image', src: 'tree.png', icon: 'deployed_code' }
		],
		[
			'an unknown type counts as static',
			{ type: 'spinning', src: 'tree.png' },
			{ type: 'image', src: 'tree.png', icon: 'deployed_code' }
		],
		['no definition', undefined, { type: 'image', src: null, icon: 'deployed_code' }]
	])('%s', (_name, definition, expected) => {
		expect(buildMapObjectPreview(definition)).toEqual(expected);
	});
});

describe('assetPreview', () => {
	const story = {
		animations: [strip('walk', 'walk.png')],
		player: { animationSet: { down: 'walk' } }
	} as unknown as Story;
	const entry = (category: AssetCategory, data: unknown): AssetEntry => ({
		category,
		id: 'x',
		name: 'x',
		data,
		hidden: false
	});

	it.each<[AssetCategory, unknown, object]>([
		['Audio', { key: 'boom.wav' }, { type: 'audio', audioKey: 'boom.wav', icon: 'graphic_eq' }],
		['Audio', { key: 5 }, { type: 'audio', audioKey: null, icon: 'graphic_eq' }],
		[
			'Animation',
			strip('walk', 'walk.png'),
			{
				type: 'animation',
				animation: { src: 'walk.png', frameWidth: 32, frameHeight: 48, frameRate: 8 },
				icon: 'animation'
			}
		],
		['Image', { url: 'cat.png' }, { type: 'image', src: 'cat.png', icon: 'image' }],
		[
			'Tileset',
			{ src: 'tiles.png', url: 'wrong.png' },
			{ type: 'image', src: 'tiles.png', icon: 'grid_view' }
		],
		[
			'Autotile',
			{ terrainSrc: 'grass.png', tileSize: 32, terrainMode: 'rpgmaker' },
			{ type: 'autotile', src: 'grass.png', tileSize: 32, terrainMode: 'rpgmaker', icon: 'terrain' }
		],
		[
			'Autotile',
			{ terrainSrc: '', tileSize: -1, terrainMode: '<b>' },
			{ type: 'autotile', src: null, tileSize: 16, terrainMode: 'wang', icon: 'terrain' }
		],
		[
			'Map object',
			{ type: 'static', src: 'rock.png' },
			{ type: 'image', src: 'rock.png', icon: 'deployed_code' }
		],
		[
			'NPC',
			{ animations: ['walk'] },
			{
				type: 'animation',
				animation: { src: 'walk.png', frameWidth: 32, frameHeight: 48, frameRate: 8 },
				icon: 'group'
			}
		],
		[
			'Player',
			story.player,
			{ type: 'animation', animation: expect.objectContaining({ src: 'walk.png' }), icon: 'group' }
		],
		['Dialogue layout', {}, { type: 'icon', icon: 'web' }],
		['Choices layout', {}, { type: 'icon', icon: 'list_alt' }]
	])('%s %j', (category, data, expected) => {
		expect(assetPreview(entry(category, data), story)).toEqual(expected);
	});

	it('reads a record that is not an object as an empty one', () => {
		expect(assetPreview(entry('Image', 'cat.png'), story)).toEqual({
			type: 'image',
			src: null,
			icon: 'image'
		});
		expect(assetPreview(entry('NPC', null), null).animation).toBeNull();
	});
});
