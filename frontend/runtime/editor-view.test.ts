import { describe, expect, it } from 'vitest';
import { editorViewCentre, paintedBounds } from './editor-view';

const layer = (terrainGrid: unknown) => ({ id: 'l', name: 'l', terrainGrid }) as never;

describe('paintedBounds', () => {
	it('spans every filled cell of every layer, negative cells included', () => {
		const map = {
			tileSize: 16,
			terrainLayers: [
				layer({ '2': { '3': 'grass' }, '5': { '1': 'grass' } }),
				layer({ '-1': { '-2': 'tileset__t__0' } })
			]
		};
		expect(paintedBounds(map)).toEqual({ x: -16, y: -32, width: 7 * 16, height: 6 * 16 });
	});

	it.each([
		['no layers', { tileSize: 16, terrainLayers: [] }],
		['only empty cells', { tileSize: 16, terrainLayers: [layer({ '1': { '1': '' } })] }],
		[
			'keys that are not whole numbers',
			{ tileSize: 16, terrainLayers: [layer({ a: { '1.5': 'x', b: 'x' } })] }
		],
		['cells that are not text', { tileSize: 16, terrainLayers: [layer({ '1': { '1': 7, '2': null } })] }],
		['a grid that is not an object', { tileSize: 16, terrainLayers: [layer('grid'), null] }],
		['a tile size of 0', { tileSize: 0, terrainLayers: [layer({ '1': { '1': 'x' } })] }],
		['a tile size that is not a number', { tileSize: NaN, terrainLayers: [layer({ '1': { '1': 'x' } })] }],
		['no map', null]
	])('is null for %s', (_name, map) => {
		expect(paintedBounds(map as never)).toBeNull();
	});
});

describe('editorViewCentre', () => {
	const painted = { x: 0, y: 0, width: 224, height: 160 };

	it.each([
		[
			'a map that fits: its middle, wherever the player starts',
			painted,
			{ width: 256, height: 192 },
			{ x: 0, y: 0 },
			{ x: 112, y: 80 }
		],
		[
			'a map exactly as large as the view: its middle',
			painted,
			{ width: 224, height: 160 },
			{ x: 500, y: 500 },
			{ x: 112, y: 80 }
		],
		[
			'a wider map: the player on that axis',
			painted,
			{ width: 100, height: 192 },
			{ x: 120, y: 10 },
			{ x: 120, y: 80 }
		],
		[
			'the player near an edge: the view stays on the map',
			painted,
			{ width: 100, height: 100 },
			{ x: 0, y: 0 },
			{ x: 50, y: 50 }
		],
		[
			'the player off the far edge',
			painted,
			{ width: 100, height: 100 },
			{ x: 900, y: 900 },
			{ x: 174, y: 110 }
		],
		['nothing painted: the player', null, { width: 100, height: 100 }, { x: 40, y: -30 }, { x: 40, y: -30 }],
		[
			'a player start that is not a number',
			null,
			{ width: 100, height: 100 },
			{ x: NaN, y: Infinity },
			{ x: 0, y: 0 }
		]
	])('%s', (_name, area, view, player, centre) => {
		expect(editorViewCentre(area, view, player)).toEqual(centre);
	});
});
