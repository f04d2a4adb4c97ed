import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CollisionBox } from '$model';
import { installGameSeams } from '$runtime/game-seams';
import { installFakeImage, registerFakeImage } from '../testing/fake-image';
import CollisionBoxImage from './CollisionBoxImage.svelte';

let apps: ReturnType<typeof mount>[] = [];
let restoreSeams = () => {};
beforeEach(() => {
	installFakeImage();
	// Every element of the test DOM is 250 px wide.
	vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(250);
	restoreSeams = installGameSeams({
		projectAssets: {
			activeProjectFolder: () => 'qm_1_a',
			listAssetFiles: async () => [],
			collectUsedAssetRefs: () => [],
			getAssetUrl: async (folder, reference) =>
				reference === 'missing.png' ? null : `asset://${folder}/${reference}`
		}
	});
	registerFakeImage('asset://qm_1_a/tree.png', 32, 32);
	registerFakeImage('asset://qm_1_a/strip.png', 64, 16);
});
afterEach(() => {
	apps.forEach((app) => unmount(app));
	apps = [];
	restoreSeams();
	document.body.innerHTML = '';
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

async function settle() {
	for (let i = 0; i < 3; i++) {
		await tick();
		await new Promise((done) => setTimeout(done));
	}
	flushSync();
}

function render(
	box: CollisionBox | null,
	imageSrc = 'tree.png',
	frame?: { frameWidth: number; frameHeight: number }
) {
	const state = $state({ box, writes: 0 });
	const target = document.createElement('div');
	document.body.appendChild(target);
	const app = mount(CollisionBoxImage, {
		target,
		context: new Map([['folder_name', 'qm_1_a']]),
		props: {
			imageSrc,
			...frame,
			get collisionBox() {
				return state.box;
			},
			set collisionBox(value) {
				state.writes++;
				state.box = value;
			}
		}
	});
	apps.push(app);
	return { state, app };
}

const rectangle = () => document.querySelector<HTMLElement>('.collision-box');
const handle = (mode: string) => document.querySelector<HTMLElement>(`.collision-box [data-mode="${mode}"]`)!;
const shownBox = () => rectangle()?.dataset.box;

describe('CollisionBoxImage', () => {
	it('fits a 32 x 32 image to a 250 px container and places the box in its pixels', async () => {
		render({ x: 8, y: 4, width: 16, height: 8 });
		await settle();
		const picture = document.querySelector<HTMLElement>('[data-testid="collision-picture"]')!;
		expect([picture.style.width, picture.style.height]).toEqual(['250px', '250px']);
		const box = rectangle()!;
		expect([box.style.left, box.style.top, box.style.width, box.style.height]).toEqual([
			'62.5px',
			'31.25px',
			'125px',
			'62.5px'
		]);
		expect(document.querySelectorAll('.collision-box [aria-label="resize-collision"]').length).toBe(9);
	});

	it('changes the bound box only when the mouse is released, and listens no more', async () => {
		const { state } = render({ x: 8, y: 8, width: 8, height: 8 });
		await settle();
		const field = document.createElement('input');
		document.body.appendChild(field);
		field.focus();
		handle('se').dispatchEvent(
			new MouseEvent('mousedown', { clientX: 100, clientY: 100, bubbles: true, button: 0 })
		);
		// 250 shown pixels are 32 picture pixels: 39 px of travel is 5 pixels.
		document.dispatchEvent(new MouseEvent('mousemove', { clientX: 139, clientY: 139 }));
		flushSync();
		expect(shownBox()).toBe('8,8,13,13');
		expect(state.writes).toBe(0);
		expect(state.box).toEqual({ x: 8, y: 8, width: 8, height: 8 });

		field.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
		flushSync();
		expect(state.writes).toBe(1);
		expect(state.box).toEqual({ x: 8, y: 8, width: 13, height: 13 });

		document.dispatchEvent(new MouseEvent('mousemove', { clientX: 300, clientY: 300 }));
		document.dispatchEvent(new MouseEvent('mouseup'));
		flushSync();
		expect(state.writes).toBe(1);
		expect(shownBox()).toBe('8,8,13,13');
	});

	it('fits a box lying beyond the image on load and writes it back only after a click', async () => {
		const { state } = render({ x: 40, y: 2, width: 10, height: 0 });
		await settle();
		expect(shownBox()).toBe('31,2,1,1');
		expect(state.writes).toBe(0);
		handle('move').dispatchEvent(
			new MouseEvent('mousedown', { clientX: 5, clientY: 5, bubbles: true, button: 0 })
		);
		document.dispatchEvent(new MouseEvent('mouseup'));
		flushSync();
		expect(state.box).toEqual({ x: 31, y: 2, width: 1, height: 1 });
	});

	it('edits over the first frame of a strip', async () => {
		render({ x: 0, y: 0, width: 64, height: 16 }, 'strip.png', { frameWidth: 16, frameHeight: 16 });
		await settle();
		const picture = document.querySelector<HTMLElement>('[data-testid="collision-picture"]')!;
		const image = picture.querySelector('img')!;
		expect([picture.style.width, picture.style.height]).toEqual(['250px', '250px']);
		expect([image.style.width, image.style.height]).toEqual(['1000px', '250px']);
		expect(shownBox()).toBe('0,0,16,16');
	});

	it('stops listening when it goes away in the middle of a drag', async () => {
		const { state, app } = render({ x: 8, y: 8, width: 8, height: 8 });
		await settle();
		handle('move').dispatchEvent(
			new MouseEvent('mousedown', { clientX: 0, clientY: 0, bubbles: true, button: 0 })
		);
		unmount(app);
		apps = [];
		document.dispatchEvent(new MouseEvent('mouseup'));
		expect(state.writes).toBe(0);
	});

	it('says "Image not found" for a picture that does not load', async () => {
		render({ x: 0, y: 0, width: 4, height: 4 }, 'missing.png');
		await settle();
		expect(document.body.textContent).toContain('Image not found');
		expect(rectangle()).toBeNull();
	});
});
