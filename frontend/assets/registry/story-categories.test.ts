import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { deepCopy, defaultStory, storyMapObjects, storyStore } from '$model';
import { categoriesOf, storyCategories } from './story-categories';

describe('storyCategories', () => {
	it("gathers the autotiles' and map objects' text categories once each, sorted", () => {
		expect(
			categoriesOf(
				[{ metadata: { category: 'Trees' } }, { metadata: { category: '' } }, { metadata: null }, null],
				[
					{ metadata: { category: 'Rocks' } },
					{ metadata: { category: 7 } },
					{ metadata: { category: 'Trees' } },
					{}
				]
			)
		).toEqual(['Rocks', 'Trees']);
		expect(categoriesOf(undefined, 'x' as never)).toEqual([]);
	});

	it('follows the story', () => {
		const story = deepCopy(defaultStory);
		story.terrains = [
			{
				id: 't',
				name: 'W',
				tileSize: 16,
				terrainSrc: '',
				autoTilesetSrc: '',
				terrainMode: 'wang',
				metadata: { category: 'Water' } as never
			}
		];
		storyStore.set(story);
		expect(get(storyCategories)).toEqual(['Water']);
		storyMapObjects.addMapObject({
			id: 'm',
			name: 'M',
			src: '',
			type: 'static',
			collisionBox: null,
			metadata: { category: 'Doors' } as never
		});
		expect(get(storyCategories)).toEqual(['Doors', 'Water']);
	});
});
