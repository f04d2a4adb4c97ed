import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

/** Each test boots a game and plays a dialogue through; a loaded machine can take its time. */
const slowTest = 120_000;

/** A map whose start list is two Dialogue actions: the first of two pages. */
const fixture = {
	gameConfig: { width: 320, height: 240, zoom: 1, mode: 'fit', showSplashScreen: false },
	maps: [
		{
			id: 'm1',
			name: 'Map',
			tileSize: 16,
			terrainLayers: [],
			mapObjects: [],
			storyEvents: [],
			initialActions: [
				{
					id: 'd1',
					type: 'dialogueAction',
					name: 'Dialogue',
					dialogueSource: 'Ann: Welcome to <b>Quillmoor</b>!\n\nAnn: Walk with the arrow keys.'
				},
				{ id: 'd2', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Off you go.' }
			]
		}
	]
};

const dialogueText = (page: Page) =>
	page.evaluate(() => document.getElementById('dialogue-text')?.textContent ?? null);
const playerX = (page: Page) => page.evaluate(() => qmHarness.scene().player.x);

/** Holds the right arrow for a moment and tells whether the player moved. */
async function triesToWalk(page: Page): Promise<boolean> {
	const before = await playerX(page);
	await page.keyboard.down('ArrowRight');
	await page.waitForTimeout(250);
	await page.keyboard.up('ArrowRight');
	return (await playerX(page)) !== before;
}

describe('dialogue in a running game', () => {
	it(
		'types the start dialogue, turns pages on the interact key, and frees the player only at its end',
		async () => {
			const { page, errors, context } = await session.newPage();
			await page.goto(session.baseUrl + '/play');
			await page.waitForFunction(() => 'qmHarness' in window);
			// Every text the page shows, as it changes.
			await page.evaluate(() => {
				const seen: string[] = ((window as unknown as { seen: string[] }).seen = []);
				new MutationObserver(() => {
					const text = document.getElementById('dialogue-text')?.textContent;
					if (text && text !== seen.at(-1)) seen.push(text);
				}).observe(document.body, { subtree: true, childList: true, characterData: true });
			});
			await page.evaluate((story) => qmHarness.start(story as never), fixture);
			await page.mouse.click(160, 120);

			// Typed out one character after another, markup shown as text.
			const firstPage = 'Welcome to <b>Quillmoor</b>!';
			await expect.poll(() => dialogueText(page)).toBe(firstPage);
			const seen = await page.evaluate(() => (window as unknown as { seen: string[] }).seen);
			expect(seen.length).toBeGreaterThan(10);
			for (const [i, text] of seen.entries()) {
				expect(firstPage.startsWith(text)).toBe(true);
				if (i > 0) expect(text.length).toBeGreaterThan(seen[i - 1].length);
			}
			expect(await page.locator('#dialogue-text b').count()).toBe(0);
			expect(await triesToWalk(page)).toBe(false);

			await page.keyboard.press('z');
			await expect.poll(() => dialogueText(page)).toBe('Walk with the arrow keys.');
			expect(await triesToWalk(page)).toBe(false);

			// The last page's advance ends the first action: the list goes on to the next one.
			await page.keyboard.press('Enter');
			await expect.poll(() => dialogueText(page)).toBe('Off you go.');
			expect(await triesToWalk(page)).toBe(false);
			await page.screenshot({ path: '/tmp/qm-dialogue-shown.png' });

			await page.keyboard.press('Enter');
			await expect.poll(() => dialogueText(page)).toBeNull();
			expect(await page.evaluate(() => qmHarness.scene().playingDialogue)).toBe(false);
			const before = await playerX(page);
			await page.keyboard.down('ArrowRight');
			await expect.poll(() => playerX(page)).toBeGreaterThan(before);
			await page.keyboard.up('ArrowRight');
			expect(errors).toEqual([]);
			await context.close();
		},
		slowTest
	);

	it(
		'plays typing sounds through the game sound manager at their pitch, and a reveal stops them',
		async () => {
			const { page, errors, context } = await session.newPage();
			await page.goto(session.baseUrl + '/play');
			await page.waitForFunction(() => 'qmHarness' in window);
			const quiet = { ...fixture, maps: [{ ...fixture.maps[0], initialActions: [] }] };
			await page.evaluate((story) => qmHarness.start(story as never), quiet);
			await page.mouse.click(160, 120); // lets the page play sound

			const profile = {
				id: 'voice',
				name: 'Voice',
				key: 'voice',
				audioIds: ['tone'],
				characterInterval: 1,
				minPitch: 0.5,
				maxPitch: 2,
				volume: 0.3,
				stopPreviousSource: false,
				skipSilentSpaces: true,
				skipSilentNewLines: true,
				silentCharacters: '. , ! ? ; :'
			};
			// Long enough to be still typing on a loaded machine; each tone outlasts the test.
			const text = 'abc ' + 'defghijklmnopqrstuvwxyzabc'.repeat(20);
			await page.evaluate(
				({ profile, text }) => {
					qmHarness.story().player.dialogueSoundProfiles = [profile];
					qmHarness.dialogue.addTone('tone', 60);
					qmHarness.dialogue.start('@dialogue_sound player voice\n' + text);
				},
				{ profile, text }
			);
			await expect
				.poll(() => page.evaluate(() => qmHarness.dialogue.sounds('tone').length))
				.toBeGreaterThanOrEqual(4);

			// What sounds while typing, then a reveal, in one step.
			const seen = await page.evaluate(
				({ profile, text }) => {
					const typing = document.getElementById('dialogue-text')?.textContent !== text;
					const sounds = qmHarness.dialogue.sounds('tone');
					const letters = Array.from(text.replaceAll(' ', '')).slice(0, sounds.length);
					const expected = letters.map((ch) => qmHarness.dialogue.pickTypingSoundPitch(profile, ch));
					qmHarness.dialogue.advance();
					return { typing, sounds, expected, afterReveal: qmHarness.dialogue.sounds('tone') };
				},
				{ profile, text }
			);
			expect(seen.typing).toBe(true);
			expect(seen.sounds.map((sound) => sound.rate)).toEqual(seen.expected);
			for (const sound of seen.sounds) {
				expect(sound.playing).toBe(true);
				expect(sound.volume).toBe(0.3);
			}
			expect(new Set(seen.expected).size).toBeGreaterThan(1);
			expect(seen.afterReveal).toEqual([]);
			await expect.poll(() => dialogueText(page)).toBe(text);
			expect(errors).toEqual([]);
			await context.close();
		},
		slowTest
	);
});
