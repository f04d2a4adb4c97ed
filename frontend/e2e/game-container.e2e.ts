import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

/** The page's tools (see the test page's entry); read as unknown and cast where used. */
interface Qm {
	get(store: unknown): unknown;
	[key: string]: unknown;
}

let session: E2eSession;
let root = '';
beforeAll(async () => {
	root = testPageRoot('game-container-page');
	session = await startSession(root);
}, 180_000);
afterAll(async () => {
	await session?.close();
});

/** Opens the page and waits for the game's canvas. */
async function open(query: string, options: { hasTouch?: boolean } = {}) {
	const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
	const page = await context.newPage();
	const errors: string[] = [];
	page.on('pageerror', (error) => errors.push(error.message));
	await page.goto(`${session.baseUrl}/index.html?${query}`);
	await page.waitForFunction(() => document.querySelector('#game canvas') !== null);
	return { context, page, errors };
}

/** Runs `body` in the page with its tools. */
function run<T, A = undefined>(page: Page, body: (qm: Qm, arg: A) => T, arg?: A): Promise<T> {
	return page.evaluate(
		([source, value]) => {
			const qm = (window as unknown as { qm: unknown }).qm;
			return new Function('qm', 'arg', `return (${source})(qm, arg);`)(qm, value);
		},
		[body.toString(), arg] as const
	) as Promise<T>;
}

const box = async (page: Page, selector: string) => (await page.locator(selector).first().boundingBox())!;

describe('the game container in play', () => {
	it('sizes the game to even pixels and lays the overlay over the canvas', async () => {
		const { context, page } = await open('size=801x601');
		try {
			await expect.poll(() => box(page, '#game')).toMatchObject({ width: 800, height: 600 });
			await expect.poll(async () => (await box(page, '#game canvas')).width).toBe(800);
			const canvas = await box(page, '#game canvas');
			await expect.poll(() => box(page, '#ui-overlay')).toEqual(canvas);
		} finally {
			await context.close();
		}
	});

	it('draws images at their scale: width from x, aspect kept, stretched by y / x', async () => {
		const { context, page } = await open('size=801x601');
		try {
			const show = (scale: { x: number; y: number }) =>
				run(
					page,
					(qm, value) =>
						(qm.showInGameImage as unknown as (image: object) => void)({
							inGameImageId: 'one',
							imageAssetId: 'picture',
							position: { x: 50, y: 50 },
							scale: value,
							opacity: 1,
							rotation: 0
						}),
					scale
				);
			const view = await box(page, '#ui-overlay');

			await show({ x: 0.5, y: 0.5 });
			// The fixture map's own start list shows another image: measure this one.
			const image = page.locator('img.in-game-image[data-in-game-image-id="one"]');
			await expect.poll(async () => (await image.boundingBox())?.width).toBeCloseTo(view.width / 2, 0);
			const half = (await image.boundingBox())!;
			// The picture is 40 x 20: its aspect ratio holds.
			expect(half.height).toBeCloseTo(half.width / 2, 0);
			expect(half.x + half.width / 2).toBeCloseTo(view.x + view.width / 2, 0);

			await show({ x: 0.5, y: 1 });
			await expect.poll(() => image.getAttribute('style')).toContain('scaleY(2)');
			const style = (await image.getAttribute('style'))!;
			expect(style).toContain('width: 50%');
			expect(style).toContain('transform: translate(-50%, -50%) scaleY(2) rotate(0deg)');
			await expect.poll(async () => (await image.boundingBox())?.height).toBeCloseTo(half.height * 2, 0);
		} finally {
			await context.close();
		}
	});

	it('pauses while the menu is open, resumes on the backdrop, keeps its view for 500 ms', async () => {
		const { context, page } = await open('size=801x601');
		try {
			const paused = () =>
				run(page, (qm) => (qm.runningGame as unknown as () => { isPaused: boolean })().isPaused);
			// The game plays quieter than full volume: the slider starts there.
			await run(page, (qm) => (qm.setGameVolume as unknown as (v: number) => void)(0.3));
			await page.getByRole('button', { name: 'Menu' }).click();
			const menu = page.locator('dialog.game-menu');
			await expect.poll(() => menu.evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
			expect(await paused()).toBe(true);
			await expect.poll(() => menu.locator('h2').textContent()).toBe('The Lantern Road');
			expect(await menu.locator('input[type=range]').inputValue()).toBe('30');
			await menu.locator('input[type=range]').fill('70');
			expect(await run(page, (qm) => qm.get(qm.gameVolume))).toBe(0.7);
			// The game's sound follows the setting a moment later.
			await expect
				.poll(() =>
					run(page, (qm) => (qm.runningGame as unknown as () => { sound: { volume: number } })().sound.volume)
				)
				.toBeCloseTo(0.7, 5);

			await menu.getByRole('button', { name: 'Credits' }).click();
			await expect.poll(() => menu.locator('h2').textContent()).toBe('Credits & Attribution');
			// Only the http(s) address is a link; the script address is plain text.
			expect(await menu.locator('a[href="https://example.org/trees"]').count()).toBe(1);
			expect(await menu.locator('a[href^="javascript"]').count()).toBe(0);
			expect(await menu.locator('.credit-url').textContent()).toBe('javascript:alert(1)');

			// Closed and reopened at once (inside the page, so a slow test machine cannot stretch the
			// gap past the 500 ms), the menu comes back on the view it was closed on.
			await menu.evaluate(async (d: HTMLDialogElement) => {
				const closed = new Promise((done) => d.addEventListener('close', done, { once: true }));
				d.close();
				await closed;
				document.querySelector<HTMLButtonElement>('button[aria-label="Menu"]')!.click();
			});
			expect(await menu.locator('h2').textContent()).toBe('Credits & Attribution');
			await page.keyboard.press('Escape');
			await expect.poll(() => menu.evaluate((d: HTMLDialogElement) => d.open)).toBe(false);

			await page.getByRole('button', { name: 'Menu' }).click();
			await expect.poll(() => menu.evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
			await page.mouse.click(5, 5);
			await expect.poll(() => menu.evaluate((d: HTMLDialogElement) => d.open)).toBe(false);
			// The game resumes on the dialog's close event, a moment after it stops being open.
			await expect.poll(paused).toBe(false);
			await page.waitForTimeout(700);
			await page.getByRole('button', { name: 'Menu' }).click();
			await expect.poll(() => menu.locator('h2').textContent()).toBe('The Lantern Road');
			// Sharing is offered only where the browser can share.
			const canShare = await page.evaluate(() => typeof navigator.share === 'function');
			expect(await menu.getByRole('button', { name: 'Share game' }).count()).toBe(canShare ? 1 : 0);
		} finally {
			await context.close();
		}
	});

	it('shows dialogue and choices in play and nothing of them in the editor', async () => {
		for (const [path, shown] of [
			['/embed/game', true],
			['/editor/abcd1234/maps/m1', false]
		] as const) {
			const { context, page } = await open(`path=${path}`);
			try {
				await run(page, (qm) => {
					(qm.showDialogue as unknown as () => void)();
					(qm.showChoices as unknown as () => void)();
				});
				await page.waitForTimeout(200);
				const texts = await page.locator('#game-container').innerText();
				expect(texts.includes('Hello there'), path).toBe(shown);
				expect(texts.includes('North'), path).toBe(shown);
				expect(await page.getByRole('button', { name: 'Menu' }).count(), path).toBe(shown ? 1 : 0);
			} finally {
				await context.close();
			}
		}
	});

	it('shows the crash dialog when the game throws', async () => {
		const { context, page } = await open('');
		try {
			await page.evaluate(() => {
				const game = (window as unknown as { game: { events: { once(e: string, f: () => void): void } } })
					.game;
				game.events.once('step', () => {
					throw new Error('the lantern went out');
				});
			});
			const dialog = page.locator('#crashed-modal');
			await expect.poll(() => dialog.evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
			expect(await dialog.locator('h3').textContent()).toBe('The Game Appears to Have Stop Responding');
			expect(await dialog.getByRole('button', { name: 'Refresh page' }).count()).toBe(1);
		} finally {
			await context.close();
		}
	});
});

describe('touch controls', () => {
	/** Sends a touch sequence to the joystick: start at its centre, then each move. */
	const touch = (page: Page, moves: [number, number][]) =>
		page.evaluate((steps) => {
			const target = document.querySelector('.joystick') as HTMLElement;
			const rect = target.getBoundingClientRect();
			const x = rect.x + rect.width / 2;
			const y = rect.y + rect.height / 2;
			const at = (dx: number, dy: number) =>
				new Touch({ identifier: 1, target, clientX: x + dx, clientY: y + dy });
			const send = (type: string, point: Touch | null) =>
				target.dispatchEvent(
					new TouchEvent(type, {
						bubbles: true,
						cancelable: true,
						touches: point ? [point] : [],
						changedTouches: [point ?? at(0, 0)]
					})
				);
			send('touchstart', at(0, 0));
			for (const [dx, dy] of steps) send('touchmove', at(dx, dy));
		}, moves);

	it('a drag 20 px to the right pushes only right; release lets go', async () => {
		const { context, page } = await open('', { hasTouch: true });
		try {
			await run(page, (qm) => (qm.enableTouchControls as unknown as { set(v: boolean): void }).set(true));
			await expect.poll(() => page.locator('.joystick').count()).toBe(1);
			await touch(page, [[20, 0]]);
			expect(await run(page, (qm) => qm.get(qm.joystick))).toEqual({
				top: false,
				bottom: false,
				left: false,
				right: true
			});
			// The knob travels at most 8 px.
			expect(await page.locator('.joystick-knob').getAttribute('style')).toContain('8px');
			await touch(page, [[-3, -20]]);
			expect(await run(page, (qm) => qm.get(qm.joystick))).toEqual({
				top: true,
				bottom: false,
				left: false,
				right: false
			});
			await page.evaluate(() =>
				document.querySelector('.joystick')!.dispatchEvent(new TouchEvent('touchend', { bubbles: true }))
			);
			expect(await run(page, (qm) => Object.values(qm.get(qm.joystick) as object).some(Boolean))).toBe(false);

			// Hidden during dialogue, and when touch controls are off.
			await run(page, (qm) => (qm.showDialogue as unknown as () => void)());
			await expect.poll(() => page.locator('.joystick, .action-button').count()).toBe(0);
			await run(page, (qm) => {
				(qm.playingDialogue as unknown as { set(v: boolean): void }).set(false);
				(qm.enableTouchControls as unknown as { set(v: boolean): void }).set(true);
			});
			await expect.poll(() => page.locator('.joystick, .action-button').count()).toBe(2);
			await run(page, (qm) => (qm.enableTouchControls as unknown as { set(v: boolean): void }).set(false));
			await expect.poll(() => page.locator('.joystick, .action-button').count()).toBe(0);
		} finally {
			await context.close();
		}
	});
});

describe('the image-properties editor overlay', () => {
	it('moves the image by dragging it and scales it from a corner', async () => {
		const { context, page } = await open('path=/editor/abcd1234/maps/m1&size=801x601');
		try {
			await run(page, (qm) =>
				(qm.editImage as unknown as (value: object) => void)({
					inGameImageId: 'shown-1',
					position: { x: 50, y: 50 },
					scale: { x: 0.5, y: 0.5 },
					opacity: 1,
					rotation: 0
				})
			);
			const image = page.locator('.image-editor-image');
			await expect.poll(() => image.locator('.image-editor-handle').count()).toBe(4);
			expect(await page.locator('.game-frame-outline').count()).toBe(1);
			const reference = await box(page, '.image-editor-reference');
			const start = (await image.boundingBox())!;
			expect(start.width).toBeCloseTo(reference.width / 2, 0);

			// Move by a tenth of the reference box to the right.
			const cx = start.x + start.width / 2;
			const cy = start.y + start.height / 2;
			await page.mouse.move(cx, cy);
			await page.mouse.down();
			await page.mouse.move(cx + reference.width / 10, cy, { steps: 3 });
			await page.mouse.up();
			const moved = await run(page, (qm) => (qm.edits as unknown as { position: object }[]).at(-1)!.position);
			expect((moved as { x: number }).x).toBeCloseTo(60, 0);
			expect((moved as { y: number }).y).toBeCloseTo(50, 0);

			// Drag the bottom-right corner out to twice the diagonal from the top-left anchor.
			const now = (await image.boundingBox())!;
			const handle = (await image.locator('.image-editor-handle.bottom-right').boundingBox())!;
			await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
			await page.mouse.down();
			await page.mouse.move(now.x + now.width * 2, now.y + now.height * 2, { steps: 4 });
			await page.mouse.up();
			const scaled = (await run(page, (qm) => (qm.edits as unknown as object[]).at(-1))) as {
				scale: { x: number; y: number };
			};
			expect(scaled.scale.x).toBeCloseTo(1, 1);
			expect(scaled.scale.y).toBeCloseTo(1, 1);
		} finally {
			await context.close();
		}
	});
});
