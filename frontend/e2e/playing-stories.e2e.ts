/**
 * Playing stories on the play-test page of the built editor, as a player does: keys typed into the
 * page's fields stay in them and a click on the game gives it the keyboard back; a double Enter at
 * the end of a dialogue leaves the choices after it unanswered; NPC walks and routes end at any
 * speed, so the list goes on and saving comes back; the joystick lets go when a dialogue hides it.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import {
	clickGame,
	dialogue,
	dialogueText,
	frames,
	newSaveName,
	overlay,
	playTestStories,
	saves,
	selectedChoice,
	setWent,
	went
} from './play-test-stories';

let session: E2eSession;
let stories: ReturnType<typeof playTestStories>;

beforeAll(async () => {
	session = await startSession();
	stories = playTestStories(session);
});
afterAll(async () => {
	await stories?.close();
	await session?.close();
});

const choices = {
	id: 'pick',
	name: 'Show choices',
	type: 'choicesAction',
	text: 'Where to?',
	choices: [
		{ text: 'North', choiceId: 'c-n', storyEventId: 'ev-north' },
		{ text: 'South', choiceId: 'c-s', storyEventId: 'ev-south' }
	]
};

const placePlayer = {
	id: 'place',
	name: 'Move player',
	type: 'movePlayerAction',
	position: { x: 100, y: 100 },
	instant: true
};

const spawnGuard = {
	id: 'spawn',
	name: 'Spawn NPC',
	type: 'spawnNPCAction',
	characterId: 'guard',
	inGameCharacterId: 'g1',
	position: { x: 100, y: 200 },
	faceDirection: 'down'
};

/** The choices on screen, once they take answers. */
const choicesTakingAnswers = (page: Page) =>
	overlay(page).locator('.choices-layer[data-taking-answers="true"]').waitFor();
const savingBlocked = (page: Page) => saves(page).getByTestId('save-blocked-note').isVisible();
const slotCount = (page: Page) => saves(page).locator('[data-slot-id]').count();
const playStory = (storyId: string, initialActions: object[], storyEvents: object[] = []) =>
	stories.play(storyId, { initialActions, storyEvents });

/** Where the active map's player or an NPC stands. */
function actorAt(page: Page, npcId?: string): Promise<{ x: number; y: number } | null> {
	return page.evaluate((id) => {
		type Actor = { x: number; y: number; inGameCharacterId?: string };
		type Scene = { player?: Actor; NPCs?: Actor[] };
		const game = (window as unknown as { game?: { scene: { getScenes(active: boolean): Scene[] } } }).game;
		const scene = game?.scene.getScenes(true).find((entry) => entry.player);
		const actor = id ? scene?.NPCs?.find((npc) => npc.inGameCharacterId === id) : scene?.player;
		return actor ? { x: actor.x, y: actor.y } : null;
	}, npcId);
}

describe('keys typed into the page', () => {
	it('text typed into the save name field while a dialogue or choices are shown stays in the field', async () => {
		const { page, errors } = await playStory('0000b001', [dialogue('hi', 'Ann: Hello there.'), choices]);
		await expect.poll(() => dialogueText(page).textContent(), { timeout: 30_000 }).toBe('Hello there.');
		// While the dialogue runs saving waits, and says so without moving what lies below the note.
		expect(await savingBlocked(page)).toBe(true);
		const below = page.getByRole('heading', { name: 'Game variables' });
		const topBefore = (await below.boundingBox())!.y;

		// "zz" would close the dialogue if the game took it.
		await newSaveName(page).click();
		await page.keyboard.type('zz');
		expect(await newSaveName(page).inputValue()).toBe('zz');
		expect(await dialogueText(page).textContent()).toBe('Hello there.');

		// A click on the game gives it the keyboard: Enter closes the dialogue and saves nothing.
		await clickGame(page);
		expect(await newSaveName(page).evaluate((field) => field === document.activeElement)).toBe(false);
		await page.keyboard.press('Enter');
		await choicesTakingAnswers(page);
		expect(await dialogueText(page).count()).toBe(0);
		expect(await slotCount(page)).toBe(0);

		// "swords" holds the choices' move keys (w, s, d) and arrows move the field's caret only.
		await newSaveName(page).click();
		await page.keyboard.type('swords');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		expect(await newSaveName(page).inputValue()).toBe('zzswords');
		expect(await selectedChoice(page).textContent()).toBe('North');
		expect(await went(page)).toBe('""');

		await clickGame(page);
		await page.keyboard.press('s');
		expect(await selectedChoice(page).textContent()).toBe('South');
		await page.keyboard.press('Enter');
		await expect.poll(() => went(page)).toBe('"south"');
		await expect.poll(() => savingBlocked(page)).toBe(false);
		expect((await below.boundingBox())!.y).toBe(topBefore);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('movement keys typed into a field leave the player standing; after a click on the game they walk', async () => {
		const { page } = await playStory('0000b002', [placePlayer]);
		await expect.poll(() => actorAt(page), { timeout: 30_000 }).toEqual({ x: 100, y: 100 });
		await newSaveName(page).click();
		for (const key of ['d', 'ArrowRight']) {
			await page.keyboard.down(key);
			await frames(page, 20);
			await page.keyboard.up(key);
		}
		expect(await newSaveName(page).inputValue()).toBe('d');
		expect(await actorAt(page)).toEqual({ x: 100, y: 100 });

		await clickGame(page);
		await page.keyboard.down('d');
		await frames(page, 20);
		await page.keyboard.up('d');
		expect((await actorAt(page))!.x).toBeGreaterThan(100);
		expect(await newSaveName(page).inputValue()).toBe('d');
		await page.close();
	});
});

describe('choices after a dialogue', () => {
	it('a double Enter at the end of a dialogue leaves the choices after it unanswered', async () => {
		const { page } = await playStory('0000b003', [dialogue('hi', 'Ann: Hello.'), choices]);
		await expect.poll(() => dialogueText(page).textContent(), { timeout: 30_000 }).toBe('Hello.');
		await clickGame(page);
		await page.keyboard.press('Enter');
		await page.keyboard.press('Enter');
		await expect.poll(() => selectedChoice(page).count()).toBe(1);
		await choicesTakingAnswers(page);
		expect(await selectedChoice(page).textContent()).toBe('North');
		expect(await went(page)).toBe('""');
		// A press made once they are shown answers them.
		await page.keyboard.press('Enter');
		await expect.poll(() => went(page)).toBe('"north"');
		await page.close();
	});
});

describe('NPC speeds', () => {
	it('a Move NPC with a cleared speed walks at the default speed, the list goes on and saving comes back', async () => {
		const { page, errors } = await playStory('0000b004', [
			placePlayer,
			spawnGuard,
			{
				id: 'walk',
				name: 'Move NPC',
				type: 'moveNpcAction',
				inGameCharacterId: 'g1',
				position: { x: 170, y: 200 },
				instant: false,
				speedMultiplier: 0,
				waitForCompletion: true
			},
			setWent('after', 'arrived'),
			{
				id: 'chase',
				name: 'Chase',
				type: 'setNpcChasePlayerAction',
				inGameCharacterId: 'g1',
				speedMultiplier: 0
			}
		]);
		// 70 px at the default 70 px/s: a second and a little more.
		await expect.poll(() => went(page), { timeout: 30_000 }).toBe('"arrived"');
		await expect.poll(() => savingBlocked(page)).toBe(false);
		// The ×0 chase moves the guard towards the player all the same.
		await expect.poll(async () => (await actorAt(page, 'g1'))!.y).toBeLessThan(190);

		await newSaveName(page).fill('After the walk');
		await saves(page).getByTestId('create-save').click();
		await expect.poll(() => slotCount(page)).toBe(1);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('a route at ten times the speed reaches its waypoints, ends its wait and lets the game save', async () => {
		const { page } = await playStory('0000b005', [
			placePlayer,
			spawnGuard,
			{
				id: 'route',
				name: 'Route',
				type: 'setNpcMovementRouteAction',
				inGameCharacterId: 'g1',
				mode: 'start',
				path: [
					{ x: 140, y: 200 },
					{ x: 140, y: 263 }
				],
				repeat: false,
				speedMultiplier: 10,
				waitForCompletion: true
			},
			setWent('after', 'route done')
		]);
		await expect.poll(() => went(page), { timeout: 30_000 }).toBe('"route done"');
		expect(await actorAt(page, 'g1')).toEqual({ x: 140, y: 263 });
		await expect.poll(() => savingBlocked(page)).toBe(false);
		await page.close();
	});
});

describe('touch controls', () => {
	it('a joystick hidden mid-touch by a dialogue lets go: the player stands still after the dialogue', async () => {
		const { page } = await playStory(
			'0000b006',
			[
				placePlayer,
				{
					id: 'add-sign',
					name: 'Add event',
					type: 'addStoryEventAction',
					storyEventId: 'ev-sign',
					instanceId: 'sign',
					triggerType: 'touch',
					positionType: 'static',
					staticArea: { x: 200, y: 40, width: 40, height: 120 },
					removeConditionType: 'after-finish'
				}
			],
			[{ id: 'ev-sign', name: 'Sign', hidden: false, actions: [dialogue('sign', 'Sign: Welcome.')] }]
		);
		await expect.poll(() => actorAt(page), { timeout: 30_000 }).toEqual({ x: 100, y: 100 });
		// The player turns the touch controls on in the game's menu.
		await page.getByTestId('workspace-game-area').getByRole('button', { name: 'Menu' }).click();
		await page.getByRole('checkbox', { name: 'Enable touch controls' }).check();
		await page.getByRole('button', { name: 'Continue story' }).click();

		// A touch held on the joystick, pushed to the right, walks the player onto the sign.
		const knob = (await overlay(page).locator('.joystick').boundingBox())!;
		const cdp = await page.context().newCDPSession(page);
		const at = (dx: number) => [{ x: knob.x + knob.width / 2 + dx, y: knob.y + knob.height / 2, id: 1 }];
		await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
		await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(20) });
		await expect.poll(() => dialogueText(page).textContent(), { timeout: 15_000 }).toBe('Welcome.');
		expect(await overlay(page).locator('.joystick').count()).toBe(0);
		expect((await actorAt(page))!.x).toBeGreaterThan(120);

		await clickGame(page);
		await page.keyboard.press('Enter');
		await expect.poll(() => dialogueText(page).count()).toBe(0);
		const after = await actorAt(page);
		await frames(page, 30);
		expect(await actorAt(page)).toEqual(after);
		await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
		await page.close();
	});
});
