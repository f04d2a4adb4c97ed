import { describe, expect, it } from 'vitest';
import {
	assetCategories,
	categoryRouteSegments,
	categoryToRouteSegment,
	routeSegmentToCategory
} from './asset-categories';

describe('route segments', () => {
	it.each([
		['map-objects', 'Map object'],
		['dialogue-layouts', 'Dialogue layout'],
		['npcs', 'NPC'],
		['', null],
		['variables', null],
		['Map object', null],
		[undefined, null]
	])('"%s" names %s', (segment, category) => {
		expect(routeSegmentToCategory(segment)).toBe(category);
	});

	it('maps every category to its own segment and back', () => {
		const segments = assetCategories.map(categoryToRouteSegment);
		expect(new Set(segments).size).toBe(10);
		for (const category of assetCategories) {
			expect(routeSegmentToCategory(categoryRouteSegments[category])).toBe(category);
		}
	});
});
