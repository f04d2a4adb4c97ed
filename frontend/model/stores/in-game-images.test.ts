import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetModel, storyWithMaps } from '../testing/fake-game';
import { activeMap } from './active-map';
import {
	clearInGameImages,
	inGameImages,
	inGameImagesOverlay,
	removeInGameImage,
	showInGameImage,
	updateInGameImage
} from './in-game-images';

const image = {
	inGameImageId: 'img',
	imageAssetId: 'asset',
	position: { x: 50, y: 50 },
	scale: { x: 1, y: 1 },
	opacity: 1,
	rotation: 0
};
const slow = { duration: 400, easing: 'ease-in' };

beforeEach(() => {
	vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
	clearInGameImages();
});
afterEach(() => vi.useRealTimers());

describe('in-game images', () => {
	it('are shown with the default transition when they have none', () => {
		showInGameImage(image);
		expect(get(inGameImagesOverlay).img.transition).toEqual({ duration: 0, easing: 'linear' });
	});

	it('take a lasting change in two steps: the transition now, the values two frames later', () => {
		showInGameImage(image);
		updateInGameImage('img', { x: 10, y: 20 }, { x: 2, y: 2 }, 0.5, 90, slow);
		expect(get(inGameImagesOverlay).img).toMatchObject({ transition: slow, position: { x: 50, y: 50 } });
		vi.advanceTimersToNextFrame();
		expect(get(inGameImagesOverlay).img.position).toEqual({ x: 50, y: 50 });
		vi.advanceTimersToNextFrame();
		expect(get(inGameImagesOverlay).img).toMatchObject({
			position: { x: 10, y: 20 },
			scale: { x: 2, y: 2 },
			opacity: 0.5,
			rotation: 90,
			transition: slow
		});
	});

	it('do not come back when removed before a delayed change lands', () => {
		showInGameImage(image);
		updateInGameImage('img', { x: 10, y: 20 }, { x: 2, y: 2 }, 0.5, 90, slow);
		removeInGameImage('img');
		vi.advanceTimersToNextFrame();
		vi.advanceTimersToNextFrame();
		expect(get(inGameImagesOverlay)).toEqual({});
	});

	it('change at once without a lasting transition, which resets to the default', () => {
		showInGameImage({ ...image, transition: slow });
		updateInGameImage('img', { x: 1, y: 2 }, { x: 1, y: 1 }, 1, 0, { duration: 0, easing: 'ease-in' });
		expect(get(inGameImagesOverlay).img).toMatchObject({
			position: { x: 1, y: 2 },
			transition: { duration: 0, easing: 'linear' }
		});
		updateInGameImage('unknown', { x: 1, y: 2 }, { x: 1, y: 1 }, 1, 0);
		expect(Object.keys(get(inGameImagesOverlay))).toEqual(['img']);
	});
});

describe('inGameImages', () => {
	it('lists the Show Image actions of the active map at every level, only complete ones', async () => {
		const show = (id: string, imageId: string, inGameImageId: string) => ({
			id,
			name: 'Show Image',
			type: 'showImageAction',
			imageId,
			imageProperties: { inGameImageId }
		});
		resetModel(
			storyWithMaps(
				{
					id: 'town',
					initialActions: [
						show('a1', 'sky', 'img-1'),
						show('a2', '', 'img-2'),
						{
							isConditional: true,
							id: 'c1',
							variableId: 'v',
							comparison: '=',
							eqaulsTo: { type: 'constant', value: 1 },
							actions: [show('a3', 'sun', 'img-3')]
						}
					],
					storyEvents: [{ id: 'e1', name: 'e', actions: [show('a4', 'moon', '')], hidden: false }]
				},
				{ id: 'forest', initialActions: [show('b1', 'tree', 'img-9')] }
			)
		);
		expect(inGameImages.getAllIds()).toEqual([]);
		vi.useRealTimers();
		await activeMap.switchMap('town');
		expect(
			inGameImages.getAllInMap().map(({ id, imageAssetId, fromActionId }) => [id, imageAssetId, fromActionId])
		).toEqual([
			['img-1', 'sky', 'a1'],
			['img-3', 'sun', 'a3']
		]);
	});
});
