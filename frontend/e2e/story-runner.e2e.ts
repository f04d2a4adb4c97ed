import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import { jsonFile, serveFixtures } from './fixture-files';

// A map whose start list exercises the runner in a real game: conditionals on a story variable,
// a built-in type, an unknown type, the game's pause, and a plug-in action that
// stops the event. The plug-in writes what it plays into the page.
const write = (id: string, text: string) => ({ id, type: 'plugin:page-notes:write', pluginParams: { text } });

const story = {
	metadata: { storyId: 'e2erun01', schemaVersion: 3 },
	storyName: 'Runner fixture',
	characters: [],
	animations: [],
	images: [],
	audio: [],
	terrainTilesets: [],
	terrains: [],
	mapObjects: [],
	variables: [
		{ id: 'seen', name: 'seen', type: 'number', defaultValue: 1 },
		{ id: 'moved', name: 'moved', type: 'number', defaultValue: 0 }
	],
	maps: [
		{
			id: 'map-a',
			name: 'map-a',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [],
			storyEvents: [],
			initialActions: [
				{
					isConditional: true,
					id: 'c1',
					variableId: 'seen',
					comparison: '=',
					eqaulsTo: { type: 'constant', value: '1' },
					actions: [write('p1', 'the condition held')]
				},
				{
					isConditional: true,
					id: 'c2',
					variableId: 'seen',
					comparison: '>',
					eqaulsTo: { type: 'constant', value: 5 },
					actions: [write('p2', 'a false condition played')]
				},
				{
					id: 'd1',
					type: 'setVariableAction',
					name: 'Set variable',
					variableId: 'moved',
					value: { type: 'constant', value: 1 }
				},
				{ id: 'u1', type: 'teleportAction', name: 'Teleport' },
				write('p3', 'went on past the unknown type'),
				{ id: 'pause', type: 'plugin:page-notes:pause-game', pluginParams: {} },
				write('p4', 'played after the resume'),
				{ id: 'stop', type: 'plugin:page-notes:stop', pluginParams: {} },
				write('p5', 'played after the stop')
			]
		}
	],
	player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
	gameConfig: { width: 640, height: 480, zoom: 1, mode: 'envelope', showSplashScreen: false }
};

let session: E2eSession;

beforeAll(async () => {
	session = await startSession(
		testPageRoot('game-page'),
		serveFixtures({
			'/__fixtures/story.json': jsonFile(story),
			'/__fixtures/assets/index.json': jsonFile([])
		})
	);
});

afterAll(async () => {
	await session?.close();
});

const notes = (page: Page) => page.$$eval('#notes li', (items) => items.map((item) => item.textContent));

describe('story runner in a running game', () => {
	it('plays the start list with conditionals, pause, skipped types and a plug-in stop, again after a reset; cut-short animations end', async () => {
		const { page, context, errors } = await session.newPage();
		try {
			const warnings: string[] = [];
			page.on('console', (message) => {
				if (message.type() === 'warning') warnings.push(message.text());
			});
			const search = new URLSearchParams({ story: '/__fixtures/story.json', assets: '/__fixtures/assets' });
			await page.goto(`${session.baseUrl}/play?${search}`);
			await page.waitForFunction(() => window.__e2e?.activeScene()?.sceneCreated === true, null, {
				timeout: 20_000
			});

			// The first start list ran before the plug-in existed: its actions were skipped.
			await expect
				.poll(() => warnings, { timeout: 10_000 })
				.toContain('No plugin action handler found for: plugin:page-notes:stop');
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === false);

			await page.evaluate(() => {
				const list = document.createElement('ul');
				list.id = 'notes';
				list.style.cssText = 'position:fixed;top:8px;left:8px;color:#fff;font:16px sans-serif;z-index:10';
				document.body.append(list);
				window.__e2e!.pluginRegistry.register({
					name: 'Page Notes',
					version: 1,
					actions: [
						{
							name: 'Write',
							parameterDefs: {},
							execute(params, context) {
								const item = document.createElement('li');
								item.textContent = `${params.text} (${context.scene.scene.key})`;
								list.append(item);
								context.endAction();
							}
						},
						{
							name: 'Pause game',
							parameterDefs: {},
							execute(_params, context) {
								context.game.pause();
								context.endAction();
							}
						},
						{
							name: 'Never end',
							parameterDefs: {},
							execute() {}
						},
						{
							name: 'Stop',
							parameterDefs: {},
							execute(_params, context) {
								context.endAction({ stopEvent: true });
							}
						}
					]
				});
				return window.__e2e!.restartGame();
			});

			await page.waitForFunction(() => document.querySelectorAll('#notes li').length === 2);
			// The game is paused now: the next element waits however long it takes.
			await page.waitForTimeout(700);
			expect(await notes(page)).toEqual([
				'the condition held (map-a)',
				'went on past the unknown type (map-a)'
			]);
			expect(await page.evaluate(() => window.__e2e!.actionsRunning())).toBe(true);

			await page.evaluate(() => window.game!.resume());
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === false);
			expect(await notes(page)).toEqual([
				'the condition held (map-a)',
				'went on past the unknown type (map-a)',
				'played after the resume (map-a)'
			]);
			expect(warnings).toContain('No handler found for action type: teleportAction');
			expect(await page.evaluate(() => window.game!.variables.get('moved')?.value)).toBe(1);

			// A list waiting on an action that never ends is ended with its scene: after a reset the
			// start list plays again instead of finding the scene stopped for ever.
			await page.evaluate(() => {
				const scene = window.__e2e!.activeScene()!;
				void scene.storyRunner.playActions([
					{ id: 'h1', type: 'plugin:page-notes:never-end' },
					{ id: 'h2', type: 'plugin:page-notes:write', pluginParams: { text: 'played after the hang' } }
				]);
			});
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === true);
			await page.evaluate(() => window.__e2e!.activeScene()!.reset());
			await page.waitForFunction(() => document.querySelectorAll('#notes li').length === 5);
			await page.evaluate(() => window.game!.resume());
			await page.waitForFunction(() => document.querySelectorAll('#notes li').length === 6);
			await page.waitForFunction(() => window.__e2e!.actionsRunning() === false);
			expect((await notes(page)).slice(3)).toEqual([
				'the condition held (map-a)',
				'went on past the unknown type (map-a)',
				'played after the resume (map-a)'
			]);

			// A one-shot animation cut short still ends, so an action waiting on it ends too. The game's
			// clock is stepped by hand meanwhile: the animations advance by the frames stepped here only,
			// however busy the machine is.
			const cutShort = await page.evaluate(async () => {
				const scene = window.__e2e!.activeScene()!;
				const game = scene.game;
				game.loop.sleep();
				try {
					scene.anims.create({
						key: 'e2e-slow-wave',
						frames: [{ key: '__WHITE' }, { key: '__WHITE' }],
						frameRate: 0.5,
						repeat: 0
					});
					scene.anims.create({
						key: 'e2e-quick-wave',
						frames: [{ key: '__WHITE' }, { key: '__WHITE' }],
						frameRate: 20,
						repeat: 0
					});
					type OneShot = Phaser.GameObjects.Sprite & { playAnimation(key: string): Promise<void> };
					const ActorSprite = Object.getPrototypeOf(scene.player.constructor) as new (
						...args: unknown[]
					) => OneShot;
					let time = game.loop.time;
					/** Plays a one-shot, cuts it, steps the game `frames` frames of 1/60 s, and tells whether it ended. */
					const outcome = async (sprite: OneShot, cut: () => void, frames: number, key = 'e2e-slow-wave') => {
						let ended = false;
						void sprite.playAnimation(key).then(() => (ended = true));
						cut();
						for (let frame = 0; frame < frames; frame++) {
							time += 1000 / 60;
							game.step(time, 1000 / 60);
						}
						// What ended has settled once the tasks queued so far have run.
						await new Promise((resolve) => setTimeout(resolve, 0));
						return ended ? 'ended' : 'still playing';
					};
					const destroyed = new ActorSprite(scene, 0, 0, null);
					const stopped = new ActorSprite(scene, 0, 0, null);
					const left = new ActorSprite(scene, 0, 0, null);
					const quick = new ActorSprite(scene, 0, 0, null);
					const result = {
						// Cut short: ended with no frame after the cut.
						destroyed: await outcome(destroyed, () => destroyed.destroy(), 0),
						stopped: await outcome(stopped, () => stopped.anims.stop(), 0),
						// Half a second of game time: the 4 s animation plays on, the 0.1 s one has ended.
						untouched: await outcome(left, () => {}, 30),
						completed: await outcome(quick, () => {}, 30, 'e2e-quick-wave')
					};
					quick.destroy();
					stopped.destroy();
					left.destroy();
					return result;
				} finally {
					game.loop.wake();
				}
			});
			expect(cutShort).toEqual({
				destroyed: 'ended',
				stopped: 'ended',
				untouched: 'still playing',
				completed: 'ended'
			});

			expect(errors).toEqual([]);
			if (process.env.QM_E2E_SCREENSHOTS) {
				await page.screenshot({ path: `${process.env.QM_E2E_SCREENSHOTS}/story-runner.png` });
			}
		} finally {
			await context.close();
		}
	});
});
