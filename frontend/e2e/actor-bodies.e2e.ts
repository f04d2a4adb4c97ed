/**
 * Where the actors' bodies are and what they show, in a running game: the player's body is its
 * collision box as drawn on a tall frame, stays there while the walks switch to frames of another
 * size, and a map object's collision box stops it from every side; an NPC that walked stands on
 * the first frame of its walk.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { RuntimeHarness } from './world-page/harness';

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('world-page'));
});
afterAll(async () => {
	await session?.close();
});

declare const qmHarness: RuntimeHarness;

const dataUrl = (png: Uint8Array) => `data:image/png;base64,${Buffer.from(png).toString('base64')}`;
/** A strip of four frames, each frame its own shade. */
const strip = (frameWidth: number, frameHeight: number) =>
	dataUrl(
		pngFrom(frameWidth * 4, frameHeight, (x: number) => [60 + Math.floor(x / frameWidth) * 40, 90, 200, 255])
	);

/** Drawn at the feet of a 32 x 48 frame. */
const box = { x: 8, y: 34, width: 16, height: 14 };
/** The trunk's box inside its 32 x 32 picture; placed at (0, 80) it covers x -12..12, y 80..96. */
const trunkBox = { x: 4, y: 16, width: 24, height: 16 };
const trunk = { left: -12, right: 12, top: 80, bottom: 96 };

const frame = (width: number, height: number) => ({ frameWidth: width, frameHeight: height, frameRate: 8 });
const story = {
	gameConfig: { width: 320, height: 240, zoom: 1, mode: 'fit', showSplashScreen: false },
	animations: [
		// The down walk has tall frames, the sideways and up walks small ones.
		{ id: 'hero-down', name: 'Hero down', url: strip(32, 48), ...frame(32, 48), margin: 0, spacing: 0 },
		{ id: 'hero-side', name: 'Hero side', url: strip(16, 16), ...frame(16, 16), margin: 0, spacing: 0 },
		{ id: 'hero-up', name: 'Hero up', url: strip(16, 16), ...frame(16, 16), margin: 0, spacing: 0 }
	],
	mapObjects: [
		{
			id: 'trunk',
			name: 'Trunk',
			src: dataUrl(pngFrom(32, 32, () => [90, 60, 30, 255])),
			type: 'static',
			collisionBox: trunkBox
		}
	],
	maps: [
		{
			id: 'm1',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [{ id: 'p1', mapObjectId: 'trunk', position: { x: 0, y: 80 } }],
			initialActions: [],
			storyEvents: []
		}
	],
	player: {
		startingMap: 'm1',
		// As a new story has it once the walks are the player's own: the idles still built in.
		animationSet: {
			down: 'hero-down',
			left: 'hero-side',
			right: 'hero-side',
			up: 'hero-up',
			idleDown: 'actor-fallback-idle',
			idleLeft: 'actor-fallback-idle',
			idleRight: 'actor-fallback-idle',
			idleUp: 'actor-fallback-idle'
		},
		animations: ['hero-down', 'hero-side', 'hero-up'],
		portraits: [],
		dialogueSoundProfiles: [],
		collisionBox: box
	}
};

const frames = (page: Page, n: number) =>
	page.evaluate(
		(count) =>
			new Promise<void>((resolve) => {
				let left = count;
				const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
				requestAnimationFrame(step);
			}),
		n
	);

interface PlayerState {
	x: number;
	y: number;
	texture: string;
	frame: string;
	body: { left: number; top: number; right: number; bottom: number; width: number; height: number };
	visual: { x: number; y: number; width: number; height: number } | null;
	touching: { up: boolean; down: boolean; left: boolean; right: boolean };
}

const playerState = (page: Page) =>
	page.evaluate((): PlayerState => {
		const player = qmHarness.scene().player as unknown as {
			x: number;
			y: number;
			texture: { key: string };
			frame: { name: string | number };
			body: PlayerState['body'] & { touching: PlayerState['touching'] };
			collisionBoxVisual: { x: number; y: number; width: number; height: number } | null;
		};
		const { left, top, right, bottom, width, height, touching } = player.body;
		const visual = player.collisionBoxVisual;
		return {
			x: player.x,
			y: player.y,
			texture: player.texture.key,
			frame: String(player.frame.name),
			body: { left, top, right, bottom, width, height },
			visual: visual && { x: visual.x, y: visual.y, width: visual.width, height: visual.height },
			touching: { up: touching.up, down: touching.down, left: touching.left, right: touching.right }
		};
	});

/** The body as the box drawn on a 32 x 48 frame centred on the player's position. */
const drawnBody = (state: PlayerState) => ({
	left: state.x - 16 + box.x,
	top: state.y - 24 + box.y,
	width: box.width,
	height: box.height
});

const bodyRect = ({ body }: PlayerState) => ({
	left: body.left,
	top: body.top,
	width: body.width,
	height: body.height
});

async function openGame() {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/play');
	await page.waitForFunction(() => 'qmHarness' in window);
	await page.evaluate((fixture) => qmHarness.start(fixture as never), story);
	await page.waitForFunction(() => qmHarness.scene().inGameMapObjects.length === 1);
	await page.mouse.click(160, 120);
	return { page, errors, close: () => context.close() };
}

/** Puts the player (its position, the middle of its frame) at a point and lets a frame pass. */
async function placePlayer(page: Page, x: number, y: number) {
	await page.evaluate(
		([x, y]) => {
			const player = qmHarness.scene().player as unknown as { body: { reset(x: number, y: number): void } };
			player.body.reset(x, y);
		},
		[x, y]
	);
	await frames(page, 2);
}

describe('the player body', () => {
	it('is the collision box as drawn, stays there through frames of other sizes, and the player stands on its own frame', async () => {
		const { page, errors, close } = await openGame();
		const start = await playerState(page);
		// Its own down walk, not the built-in figure.
		expect(start.texture).toBe('hero-downframes');
		expect(start.frame).toBe('0');
		expect(bodyRect(start)).toEqual(drawnBody(start));
		// The collision visual covers the body.
		await frames(page, 2);
		const shown = await playerState(page);
		expect(shown.visual).toEqual({
			x: shown.body.left,
			y: shown.body.top,
			width: shown.body.width,
			height: shown.body.height
		});

		// Walking right shows the 16 px side walk; the body stays on the drawn box.
		await page.keyboard.down('ArrowRight');
		await page.waitForFunction(() => {
			const player = qmHarness.scene().player as unknown as { texture: { key: string }; x: number };
			return player.texture.key === 'hero-sideframes' && player.x > 4;
		});
		await page.keyboard.up('ArrowRight');
		await frames(page, 3);
		const walked = await playerState(page);
		expect(walked.texture).toBe('hero-sideframes');
		expect([walked.body.left - walked.x, walked.body.top - walked.y]).toEqual([box.x - 16, box.y - 24]);
		expect([walked.body.width, walked.body.height]).toEqual([box.width, box.height]);
		expect(errors).toEqual([]);
		await close();
	});

	it.each([
		// key, start point (the player's position), the side of the body that meets the trunk
		['from above', 'ArrowDown', { x: 0, y: 20 }, 'down', (s: PlayerState) => s.body.bottom, trunk.top],
		['from below', 'ArrowUp', { x: 0, y: 140 }, 'up', (s: PlayerState) => s.body.top, trunk.bottom],
		['from the left', 'ArrowRight', { x: -60, y: 64 }, 'right', (s: PlayerState) => s.body.right, trunk.left],
		['from the right', 'ArrowLeft', { x: 60, y: 64 }, 'left', (s: PlayerState) => s.body.left, trunk.right]
	] as const)('is stopped by a trunk %s', async (_name, key, from, side, edge, at) => {
		const { page, errors, close } = await openGame();
		await placePlayer(page, from.x, from.y);
		await page.keyboard.down(key);
		await page.waitForFunction(
			(side) =>
				(qmHarness.scene().player as unknown as { body: { touching: Record<string, boolean> } }).body
					.touching[side],
			side
		);
		// Still held: it stays at the trunk's edge, never inside.
		await frames(page, 30);
		const held = await playerState(page);
		await page.keyboard.up(key);
		expect(edge(held)).toBeCloseTo(at, 0);
		expect(bodyRect(held)).toEqual(drawnBody(held));
		expect(errors).toEqual([]);
		await close();
	});
});

describe('an NPC', () => {
	it.each([
		['without idles', { down: 'hero-down', left: 'hero-side', right: 'hero-side', up: 'hero-up' }],
		[
			'with the built-in idles',
			{
				down: 'hero-down',
				left: 'hero-side',
				right: 'hero-side',
				up: 'hero-up',
				idleDown: 'actor-fallback-idle',
				idleLeft: 'actor-fallback-idle',
				idleRight: 'actor-fallback-idle',
				idleUp: 'actor-fallback-idle'
			}
		]
	])('%s stands on the first frame of its walk once it has walked', async (_name, animationSet) => {
		const { page, errors, close } = await openGame();
		await page.evaluate(async (set) => {
			const scene = qmHarness.scene();
			const npc = new qmHarness.NpcSprite(scene, -100, -40, 'walker', set);
			// Updated every frame by its scene, as a spawned NPC is.
			scene.addNPC(npc);
			await npc.walkTo([{ x: -40, y: -40 }]);
		}, animationSet);
		await frames(page, 3);
		const shown = await page.evaluate(() => {
			const npc = qmHarness.scene().NPCs[0] as unknown as {
				x: number;
				texture: { key: string };
				frame: { name: string | number };
				anims: { isPlaying: boolean; currentFrame: { index: number } | null };
			};
			return {
				x: npc.x,
				texture: npc.texture.key,
				frame: String(npc.frame.name),
				playing: npc.anims.isPlaying,
				index: npc.anims.currentFrame?.index ?? null
			};
		});
		expect(shown).toEqual({ x: -40, texture: 'hero-sideframes', frame: '0', playing: false, index: 1 });
		expect(errors).toEqual([]);
		await close();
	});
});
