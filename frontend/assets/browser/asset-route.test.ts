import { describe, expect, it } from 'vitest';
import type { AssetEntry } from '../registry';
import { backAddress, parseAssetRoute, routeToState } from './asset-route';

const base = '/editor/qm_1_a%20b/project-assets';
const entry = (category: AssetEntry['category'], id: string, name = id): AssetEntry => ({
	category,
	id,
	name,
	data: { id, name },
	hidden: false
});
const dragon = entry('Image', 'img/1', 'Dragon');
const entries = [dragon, entry('Audio', 'snd-1'), { ...entry('Player', 'player'), name: 'Player' }];

describe('parseAssetRoute', () => {
	it.each([
		['/editor/x/project-assets', null, null],
		['/editor/x/project-assets/', null, null],
		['/editor/x/project-assets/map-objects', 'Map object', null],
		['/editor/x/project-assets/images/img%2F1', 'Image', 'img/1'],
		['/editor/x/project-assets/images/%E0%A4%A', 'Image', null],
		['/editor/x/project-assets/nothing/abc', null, 'abc'],
		['/editor/x/settings', null, null]
	])('%s gives %s and %s', (path, category, assetId) => {
		expect(parseAssetRoute(path)).toEqual({ category, assetId });
	});
});

describe('routeToState', () => {
	const none = { selectedCategory: null, selectedAsset: null };

	it('opens the Animation list in place of an address without a category', () => {
		expect(routeToState(parseAssetRoute(base), none, entries, base)).toEqual({
			selectedCategory: 'Animation',
			selectedAsset: null,
			replaceWith: `${base}/animations`
		});
	});

	it('keeps a chosen category when the address names none, without replacing it', () => {
		const state = { selectedCategory: 'Audio' as const, selectedAsset: dragon };
		expect(routeToState(parseAssetRoute(base), state, entries, base)).toEqual({
			selectedCategory: 'Audio',
			selectedAsset: null,
			replaceWith: null
		});
	});

	it('opens the listed record with the category and id of the address', () => {
		const outcome = routeToState(parseAssetRoute(`${base}/images/img%2F1`), none, entries, base);
		expect(outcome).toEqual({ selectedCategory: 'Image', selectedAsset: dragon, replaceWith: null });
	});

	it('keeps the shown entry object when it already names the same record', () => {
		const shown = { ...dragon };
		const outcome = routeToState(
			parseAssetRoute(`${base}/images/img%2F1`),
			{ selectedCategory: 'Image', selectedAsset: shown },
			entries,
			base
		);
		expect(outcome.selectedAsset).toBe(shown);
	});

	it.each([
		['an id no record has', `${base}/images/nope`],
		['an id of another category', `${base}/images/snd-1`],
		['the id of a hidden record, which is not listed', `${base}/images/hidden-1`]
	])('shows the list for %s', (_, path) => {
		const outcome = routeToState(
			parseAssetRoute(path),
			{ selectedCategory: 'Image', selectedAsset: dragon },
			entries,
			base
		);
		expect(outcome).toEqual({ selectedCategory: 'Image', selectedAsset: null, replaceWith: null });
	});
});

it.each([
	[`${base}/audio/snd-1`, null, `${base}/audio`],
	[`${base}`, { category: 'NPC' as const }, `${base}/npcs`],
	[`${base}`, null, `${base}/animations`]
])('back from %s goes to %s', (path, shown, expected) => {
	expect(backAddress(base, parseAssetRoute(path), shown)).toBe(expected);
});
