import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	clearInGameImages,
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
