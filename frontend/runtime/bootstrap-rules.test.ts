import { describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

import { getAppMode } from './app-mode';
import { drawnCameraZoom, drawnGameSize, gameSizeFor, mapCameraZoom, scaleModeFor } from './game-size';
import { loadingStartMapId, pickStartMapId, type StartMapInputs } from './start-map';
import type { AppMode } from '$model';

describe('getAppMode', () => {
	it.each([
		['/editor/abcd1234/play', false, 'playtest'],
		['/editor/abcd1234/play', true, 'playtest'],
		['/editor/abcd1234/settings', false, 'game-preview'],
		['/play/settings', false, 'playtest'],
		['/embed', false, 'play'],
		['/editor/abcd1234/settings/embed', false, 'game-preview'],
		['/editor/abcd1234', false, 'editor'],
		['/editor/abcd1234', true, 'play'],
		['/standalone-game-container', false, 'editor'],
		['/', true, 'play'],
		// whole segments only
		['/player/playground', false, 'editor'],
		['/settingsx', false, 'editor']
	] as const)('%s (standalone %s) is %s', (path, standalone, mode) => {
		expect(getAppMode(path, standalone)).toBe(mode);
	});
});

describe('game size and scale mode', () => {
	it.each([
		['fit', 'editor', 'ENVELOP'],
		['envelope', 'editor', 'ENVELOP'],
		['fit', 'playtest', 'FIT'],
		['envelope', 'playtest', 'RESIZE'],
		['envelope', 'play', 'RESIZE'],
		['fit', 'game-preview', 'FIT'],
		[undefined, 'play', 'RESIZE']
	] as const)('mode %s in %s runs %s', (configMode, appMode, expected) => {
		expect(scaleModeFor(configMode ? { mode: configMode } : undefined, appMode)).toBe(expected);
	});

	it('falls back to 1280 x 960 for missing or zero sizes, and zoom 1 for missing zooms', () => {
		expect(gameSizeFor({ width: 0, height: 600 })).toEqual({ width: 1280, height: 600 });
		expect(gameSizeFor(undefined)).toEqual({ width: 1280, height: 960 });
		expect([mapCameraZoom(2, 5), mapCameraZoom(0, 5), mapCameraZoom(undefined, 0)]).toEqual([2, 5, 1]);
	});

	it('keeps sizes and zooms a canvas and a camera can take, whatever the story holds', () => {
		expect(gameSizeFor({ width: 100000, height: Infinity })).toEqual({ width: 4096, height: 4096 });
		expect(gameSizeFor({ width: -3, height: NaN })).toEqual({ width: 1280, height: 960 });
		expect(gameSizeFor({ width: 2, height: 2 })).toEqual({ width: 2, height: 2 });
		expect([mapCameraZoom(Infinity, 5), mapCameraZoom(-1, 1e-9), mapCameraZoom(NaN, NaN)]).toEqual([
			50, 0.1, 1
		]);
	});

	it.each([
		// asked, drawn
		[{ width: 640, height: 480 }, [640, 480]],
		[{ width: 1920, height: 1200 }, [1920, 1200]],
		[{ width: 2048, height: 2048 }, [1517, 1517]],
		[{ width: 4096, height: 4096 }, [1517, 1517]],
		[{ width: 100000, height: 100000 }, [1517, 1517]],
		[{ width: 4096, height: 600 }, [3965, 580]],
		[{ width: 4096, height: 1 }, [4096, 1]]
	])('draws a game of %o with at most 1920 x 1200 pixels, keeping its shape and view', (asked, drawn) => {
		const size = drawnGameSize({ ...asked, zoom: 2 });
		expect([size.width, size.height]).toEqual(drawn);
		expect(size.width * size.height).toBeLessThanOrEqual(1920 * 1200);
		const kept = gameSizeFor(asked);
		expect(Math.abs(size.width / size.height - kept.width / kept.height)).toBeLessThan(
			0.02 * (kept.width / kept.height)
		);
		// The camera shows the same part of the map: as many map pixels across as at the asked size.
		expect(size.width / drawnCameraZoom(undefined, { ...asked, zoom: 2 })).toBeCloseTo(kept.width / 2, 6);
	});
});

/**
 * Every combination of requested (present / missing / unknown), remembered, active and starting
 * map, in a play mode and in the editor. Maps: a, b, c, d; the first map is "a".
 */
describe('start maps', () => {
	const mapIds = ['a', 'b', 'c', 'd'];
	const choices = [null, 'x'] as const; // "x" names no map
	type Row = {
		requested: string | null;
		remembered: string | null;
		active: string | null;
		starting: string | null;
	};
	const rows: Row[] = [];
	for (const requested of [null, 'b', 'x'])
		for (const remembered of [null, 'c', ...choices.slice(1)])
			for (const active of [null, 'd', 'x'])
				for (const starting of [null, 'b']) rows.push({ requested, remembered, active, starting });

	const inputs = (row: Row, mode: AppMode): StartMapInputs => ({
		mapIds,
		startingMap: row.starting,
		remembered: row.remembered,
		active: row.active,
		mode
	});
	const first = (...ids: (string | null)[]) => ids.find((id) => !!id) ?? null;

	it.each(['playtest', 'play', 'editor', 'game-preview'] as AppMode[])('restart rule in %s', (mode) => {
		const playing = mode === 'play' || mode === 'playtest';
		for (const row of rows) {
			const fallback = row.starting ?? 'a';
			const expected =
				row.requested === 'b' ? 'b' : playing ? fallback : first(row.remembered, row.active, fallback);
			expect(pickStartMapId(row.requested, inputs(row, mode)), JSON.stringify(row)).toBe(expected);
		}
	});

	it.each(['playtest', 'play', 'editor', 'game-preview'] as AppMode[])('loading scene rule in %s', (mode) => {
		const playing = mode === 'play' || mode === 'playtest';
		for (const row of rows) {
			const fallback = row.starting ?? 'a';
			const chosen = playing
				? first(row.active, fallback, row.remembered)
				: first(row.active, row.remembered, fallback);
			const expected = chosen && mapIds.includes(chosen) ? chosen : 'a';
			expect(loadingStartMapId(inputs(row, mode)), JSON.stringify(row)).toBe(expected);
		}
	});

	it('the two rules differ: the editor restart prefers the remembered map, the loading scene the active one', () => {
		const row = { mapIds, startingMap: 'b', remembered: 'c', active: 'd', mode: 'editor' as AppMode };
		expect(pickStartMapId(null, row)).toBe('c');
		expect(loadingStartMapId(row)).toBe('d');
		expect(pickStartMapId(null, { ...row, mode: 'playtest' })).toBe('b');
	});

	it('a story without maps has no start map', () => {
		const empty = {
			mapIds: [],
			startingMap: 'gone',
			remembered: null,
			active: null,
			mode: 'editor' as AppMode
		};
		expect(loadingStartMapId(empty)).toBeNull();
		expect(pickStartMapId('gone', { ...empty, startingMap: null })).toBeNull();
	});
});
