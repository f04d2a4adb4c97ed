import { describe, expect, it } from 'vitest';
import { newMapTemplate } from '$model/map';
import { defaultMapName, makeNewMap, usableTileSize } from './new-map';
import { startMapId } from './start-map';

describe('new maps', () => {
	it('are named after the count of maps, and a blank name gives "Untitled map"', () => {
		expect(defaultMapName(0)).toBe('Map 1');
		expect(defaultMapName(3)).toBe('Map 4');
		expect(makeNewMap('   ', 16, []).name).toBe('Untitled map');
		expect(makeNewMap('x'.repeat(60), 16, []).name).toHaveLength(40);
	});

	it('copy the template deeply with their own id and tile size', () => {
		const map = makeNewMap('Cave', 32, ['a']);
		expect(map.tileSize).toBe(32);
		expect(map.id).not.toBe('a');
		expect(map.terrainLayers.map((layer) => layer.name)).toEqual(['Details layer', 'Ground layer']);
		map.terrainLayers[0].terrainGrid['0'] = { '0': 'grass' };
		expect(newMapTemplate.terrainLayers[0].terrainGrid).toEqual({});
	});

	it('never get a tile size that makes no grid', () => {
		// Blank and unreadable entries fall back to 16; anything small becomes 4.
		expect([null, '', 'abc', NaN, 0, -8, 2, 4, 15.6, '24'].map(usableTileSize)).toEqual([
			16, 16, 16, 16, 4, 4, 4, 4, 16, 24
		]);
	});
});

describe('the start map', () => {
	const maps = [{ id: 'a' }, { id: 'b' }] as never;
	it.each([
		['the starting map', { maps, player: { startingMap: 'b' } }, 'b'],
		['the first map when the starting map is gone', { maps, player: { startingMap: 'zz' } }, 'a'],
		['the first map without a player record', { maps }, 'a'],
		['none without maps', { maps: [] }, null]
	])('is %s', (_label, story, expected) => {
		expect(startMapId(story as never)).toBe(expected);
	});
});
