import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import { jsonFile, serveFixtures } from './fixture-files';

// A town whose start list spawns a guard and places two triggers: a sign the player reads by
// walking onto it (three plays, then it is gone) and a talk with the guard on the interact key.
// The events write what they play into the page through a small plug-in action.
const write = (id: string, text: string) => ({ id, type: 'plugin:page-notes:write', pluginParams: { text } });

const fallbackSet = {
	up: 'actor-fallback-up',
	down: 'actor-fallback-down',
	left: 'actor-fallback-left',
	right: 'actor-fallback-right',
	idleUp: 'actor-fallback-idle',
	idleDown: 'actor-fallback-idle',
	idleLeft: 'actor-fallback-idle',
	idleRight: 'actor-fallback-idle'
};

const story = {
	metadata: { storyId: 'e2etrig1', schemaVersion: 3 },
	storyName: 'Triggers fixture',
	characters: [{ id: 'guard', name: 'Guard', key: 'guard', description: '', animationSet: fallbackSet }],
	animations: [],
	images: [],
	audio: [],
	terrainTilesets: [],
	terrains: [],
	mapObjects: [],
	variables: [],
	maps: [
		{
			id: 'town',
			name: 'Town',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [],
			storyEvents: [
				{ id: 'ev-sign', name: 'Sign', hidden: false, actions: [write('w1', 'read the sign')] },
				{ id: 'ev-talk', name: 'Talk', hidden: false, actions: [write('w2', 'talked to the guard')] }
			],
			initialActions: [
				{
					id: 'spawn',
					name: 'Spawn NPC',
					type: 'spawnNPCAction',
					characterId: 'guard',
					inGameCharacterId: 'g1',
					position: { x: 300, y: 60 },
					faceDirection: 'down'
				},
				{
					id: 'add-sign',
					name: 'Add event',
					type: 'addStoryEventAction',
					storyEventId: 'ev-sign',
					instanceId: 'sign',
					triggerType: 'touch',
					positionType: 'static',
					staticArea: { x: 120, y: 120, width: 32, height: 32 },
					removeConditionType: 'after-plays',
					removeConditionCount: 3
				},
				{
					id: 'add-talk',
					name: 'Add event',
					type: 'addStoryEventAction',
					storyEventId: 'ev-talk',
					instanceId: 'talk',
					triggerType: 'interact',
					positionType: 'npc',
					npcArea: { inMapNpcId: 'g1', xOffset: 0, yOffset: 0, radius: 24 },
					removeConditionType: 'none'
				}
			]
		}
	],
	player: { startingMap: 'town', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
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

/** Plays a list on the active map's runner, as an event would, and waits for it to finish. */
function play(page: Page, actions: object[]): Promise<void> {
	return page.evaluate(
		(list) => window.__e2e!.activeScene()!.storyRunner.playActions(list as never),
		actions
	);
}

const walkTo = (x: number, y: number) => ({
	id: `walk-${x}-${y}`,
	name: 'Move player',
	type: 'movePlayerAction',
	position: { x, y },
	instant: false,
	speedMultiplier: 3,
	waitForCompletion: true
});
const jumpTo = (x: number, y: number) => ({ ...walkTo(x, y), id: `jump-${x}-${y}`, instant: true });

/** The placed triggers of the active map: instance id, play count and where the trigger stands. */
function placed(page: Page) {
	return page.evaluate(() =>
		window.__e2e!.activeScene()!.inMapStoryEvents.map((entry) => {
			const trigger = (entry as { gameObject?: { x: number; y: number } }).gameObject;
			return [entry.instanceId, entry.playCount, trigger ? [trigger.x, trigger.y] : null];
		})
	);
}

/**
 * Opens the fixture's game, waits until both triggers are placed and adds the notes the events
 * write to.
 */
async function openTown(page: Page): Promise<void> {
	const search = new URLSearchParams({ story: '/__fixtures/story.json', assets: '/__fixtures/assets' });
	await page.goto(`${session.baseUrl}/play?${search}`);
	await page.waitForFunction(() => window.__e2e?.activeScene()?.sceneCreated === true, null, {
		timeout: 20_000
	});
	await expect.poll(() => placed(page)).toHaveLength(2);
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
						item.textContent = String(params.text);
						list.append(item);
						context.endAction();
					}
				}
			]
		});
	});
}

describe('story event triggers in a running game', () => {
	it('a walk into a touch area plays its event once, the interact key talks to the guard, and a save keeps the play count', async () => {
		const { page, errors } = await session.newPage();
		try {
			await openTown(page);
			await expect
				.poll(() => placed(page))
				.toEqual([
					['sign', 0, [120, 120]],
					['talk', 0, [300, 60]]
				]);

			// A scripted walk onto the sign, then standing on it: one play.
			await play(page, [jumpTo(40, 120), walkTo(120, 120)]);
			await expect.poll(() => notes(page)).toEqual(['read the sign']);
			await page.waitForTimeout(1000);
			expect(await notes(page)).toEqual(['read the sign']);
			expect(await placed(page)).toEqual([
				['sign', 1, [120, 120]],
				['talk', 0, [300, 60]]
			]);

			// Next to the guard the interact key starts the talk; far from it, nothing.
			await play(page, [jumpTo(300, 200)]);
			await page.keyboard.press('Enter');
			await page.waitForTimeout(600);
			await play(page, [jumpTo(300, 80)]);
			await page.keyboard.press('Enter');
			await expect.poll(() => notes(page)).toEqual(['read the sign', 'talked to the guard']);

			await play(page, [{ id: 'save', name: 'Save game', type: 'saveGameAction', slotId: 'slot-1' }]);
			const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qm-save-e2etrig1-slot-1')!));
			expect(
				stored.mapSnapshots.town.activeStoryEvents.map((e: { instanceId: string; playCount: number }) => [
					e.instanceId,
					e.playCount
				])
			).toEqual([
				['sign', 1],
				['talk', 0]
			]);

			// Play on, then load: the sign is back with one play counted, so two more entries use it up.
			await play(page, [jumpTo(40, 120), walkTo(120, 120)]);
			await expect.poll(() => notes(page)).toHaveLength(3);
			await play(page, [{ id: 'load', name: 'Load game', type: 'loadGameAction', slotId: 'slot-1' }]);
			await expect
				.poll(() => placed(page), { timeout: 20_000 })
				.toEqual([
					['sign', 1, [120, 120]],
					['talk', 0, [300, 60]]
				]);
			for (let entry = 0; entry < 3; entry++) {
				await play(page, [jumpTo(40, 120), walkTo(120, 120)]);
				await page.waitForTimeout(800);
			}
			expect(await notes(page)).toEqual([
				'read the sign',
				'talked to the guard',
				'read the sign',
				'read the sign',
				'read the sign'
			]);
			expect(await placed(page)).toEqual([['talk', 0, [300, 60]]]);

			// The guard's talk came back with the guard.
			await play(page, [jumpTo(300, 80)]);
			await page.keyboard.press('Enter');
			await expect.poll(() => notes(page)).toHaveLength(6);
			expect((await notes(page)).at(-1)).toBe('talked to the guard');
			expect(errors).toEqual([]);
		} finally {
			await page.close();
		}
	}, 120_000);

	// Triggers are areas, not bodies: nothing collides with them, so they stay out of the physics
	// world, and one that follows a walking NPC costs the world nothing per frame.
	it('triggers add no body to the physics world; the talk follows the walking guard without touching it and still answers the key', async () => {
		const { page, errors } = await session.newPage();
		try {
			await openTown(page);
			const world = () =>
				page.evaluate(() => {
					const scene = window.__e2e!.activeScene()!;
					const objects = scene.inMapStoryEvents.map(
						(entry) => (entry as { gameObject?: unknown }).gameObject
					);
					const { staticBodies, bodies: moving } = scene.physics.world;
					const bodies = [...staticBodies.entries, ...moving.entries];
					return {
						triggerBodies: bodies.filter((body) => objects.includes(body.gameObject)).length,
						treeChanges: (window as unknown as { treeChanges?: number }).treeChanges ?? 0
					};
				});
			expect((await world()).triggerBodies).toBe(0);

			// Count every change of the world's tree of still bodies while the guard walks to and fro.
			await page.evaluate(() => {
				const scene = window.__e2e!.activeScene()!;
				const tree = scene.physics.world.staticTree as unknown as Record<
					string,
					(...args: unknown[]) => unknown
				>;
				const counted = window as unknown as { treeChanges: number };
				counted.treeChanges = 0;
				for (const name of ['insert', 'remove', 'load', 'clear'] as const) {
					const original = tree[name].bind(tree);
					tree[name] = (...args: unknown[]) => {
						counted.treeChanges++;
						return original(...args);
					};
				}
				const guard = scene.NPCs[0] as unknown as { startPatrol(path: { x: number; y: number }[]): void };
				guard.startPatrol([
					{ x: 340, y: 60 },
					{ x: 300, y: 60 }
				]);
			});
			const guardAndTalk = () =>
				page.evaluate(() => {
					const scene = window.__e2e!.activeScene()!;
					const guard = scene.NPCs[0];
					const talk = (scene.inMapStoryEvents[1] as { gameObject?: unknown }).gameObject as {
						x: number;
						y: number;
					};
					return { guard: [guard.x, guard.y], talk: [talk.x, talk.y] };
				});
			// Out to the far end and back: the trigger stands on the guard at every look.
			for (const reached of [(x: number) => x > 330, (x: number) => x < 310]) {
				await expect
					.poll(async () => {
						const { guard, talk } = await guardAndTalk();
						expect(talk).toEqual(guard);
						return reached(guard[0]);
					})
					.toBe(true);
			}
			expect(await world()).toEqual({ triggerBodies: 0, treeChanges: 0 });

			// Beside the walking guard the interact key still starts the talk.
			await play(page, [jumpTo(320, 64)]);
			await page.keyboard.press('Enter');
			await expect.poll(() => notes(page)).toEqual(['talked to the guard']);
			expect(errors).toEqual([]);
		} finally {
			await page.close();
		}
	}, 120_000);
});
