/**
 * Dialogue in a game on the play-test page of the built editor, read as a player reads it: every
 * page starts at its first part, even when it repeats the page before; lines are split into parts
 * where a line may break (never at a no-break space, between Thai words, never inside an emoji)
 * and typed one visible character at a time; typing holds while the in-game menu is open.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import {
	advanceIndicator,
	clickGame,
	dialogue,
	dialogueText,
	frames,
	overlay,
	playTestStories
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

/** The box once it has stopped typing: at the end of a part, or of the page. */
const typedOut = (page: Page) =>
	overlay(page).locator('.dialogue-box-root:not([data-typing])').waitFor({ timeout: 15_000 });

/**
 * Reads the box part by part as a player does: waits until a part is typed out and the indicator
 * shows, notes it, and presses Enter for the next, until `done` says so.
 */
async function readParts(page: Page, done: (parts: string[]) => boolean): Promise<string[]> {
	const parts: string[] = [];
	for (let step = 0; step < 60; step++) {
		try {
			await typedOut(page);
			await advanceIndicator(page).waitFor({ timeout: 15_000 });
		} catch {
			const shown = await dialogueText(page).textContent();
			throw new Error(`the box never finished a part: read ${JSON.stringify(parts)}, showing ${shown}`);
		}
		parts.push((await dialogueText(page).textContent()) ?? '');
		if (done(parts)) return parts;
		await page.keyboard.press('Enter');
	}
	throw new Error(`the dialogue did not end as expected: ${JSON.stringify(parts)}`);
}

/** Notes every text the box shows from now on, as it is drawn. */
const recordShownTexts = (page: Page) =>
	page.evaluate(() => {
		const seen: string[] = [];
		(window as unknown as { shownTexts: string[] }).shownTexts = seen;
		const overlayRoot = document.querySelector('#ui-overlay')!;
		new MutationObserver(() => {
			const text = overlayRoot.querySelector('.dialogue-text')?.textContent ?? '';
			if (text && text !== seen[seen.length - 1]) seen.push(text);
		}).observe(overlayRoot, { subtree: true, childList: true, characterData: true });
	});

it('two pages in a row with the same long text each start at their first part', async () => {
	const line = Array.from({ length: 40 }, (_, index) => `word${index + 1}`).join(' ');
	const { page, errors } = await stories.play('0000c001', {
		initialActions: [dialogue('twice', `Ann: ${line}\n\nAnn: ${line}`)]
	});
	await dialogueText(page).waitFor({ timeout: 30_000 });
	await clickGame(page);
	const first = await readParts(page, (parts) => parts[parts.length - 1].endsWith('word40'));
	expect(first.length).toBeGreaterThan(1);
	expect(first.join(' ')).toBe(line);

	await page.keyboard.press('Enter');
	const second = await readParts(page, () => true);
	expect(second).toEqual([first[0]]);
	expect(errors).toEqual([]);
	await page.close();
});

const french = 'Il a dit\u00a0: «\u00a0Bonjour\u00a0!\u00a0» puis\u202f; '.repeat(4).trim();
const thai = 'ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำและตัดบรรทัดตามคำ'.repeat(2);
const family = '👩\u200d👩\u200d👧\u200d👦';
const emoji = `${family}🏳\ufe0f\u200d🌈👍🏽`.repeat(8);

it('French, Thai and joined emoji are split where a line may break and typed a visible character at a time', async () => {
	const { page, errors } = await stories.play('0000c002', {
		initialActions: [dialogue('lines', [french, thai, emoji].map((text) => `Ann: ${text}`).join('\n\n'))],
		// A wide, low view: the box holds a line or two, so every page takes several parts.
		gameConfig: { width: 1280, height: 360, zoom: 1, mode: 'fit', showSplashScreen: false }
	});
	await dialogueText(page).waitFor({ timeout: 30_000 });
	await recordShownTexts(page);
	await clickGame(page);
	const pages: string[][] = [];
	for (const [text, joiner] of [
		[french, ' '],
		[thai, ''],
		[emoji, '']
	]) {
		if (pages.length > 0) await page.keyboard.press('Enter');
		const parts = await readParts(page, (read) => read.join(joiner).length >= text.length);
		expect(parts.join(joiner)).toBe(text);
		pages.push(parts);
	}
	const [frenchParts, thaiParts, emojiParts] = pages;
	await page.screenshot({ path: '/tmp/qm-dialogue-thai-part.png' });
	for (const parts of pages) expect(parts.length).toBeGreaterThan(1);

	// No-break spaces glue: no part starts with the sign after one or ends with the sign before one.
	for (const part of frenchParts) {
		expect(part).not.toMatch(/^[:!;»]/);
		expect(part).not.toMatch(/«$/);
	}

	// Thai parts end between words, as the platform's word segmenter finds them.
	const shownTexts = await page.evaluate(() => (window as unknown as { shownTexts: string[] }).shownTexts);
	const checks = await page.evaluate(
		({ pageTexts, thaiParts, texts }) => {
			const words = new Intl.Segmenter('th', { granularity: 'word' });
			const thai = pageTexts[1];
			const wordEnds = new Set([...words.segment(thai)].map((s) => s.index + s.segment.length));
			let at = 0;
			const thaiEnds = thaiParts.map((part) => (at += part.length));
			// Every text the box showed, typing or paged, ends between two grapheme clusters.
			const clusters = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
			const boundaries = pageTexts.map(
				(text) => new Set([...clusters.segment(text)].map((s) => s.index + s.segment.length))
			);
			const endsBetweenClusters = (shown: string) =>
				pageTexts.some((text, index) => {
					for (let from = text.indexOf(shown); from >= 0; from = text.indexOf(shown, from + 1))
						if (boundaries[index].has(from + shown.length)) return true;
					return false;
				});
			return {
				thaiEndsBetweenWords: thaiEnds.every((end) => wordEnds.has(end)),
				cutTexts: texts.filter((shown) => !endsBetweenClusters(shown))
			};
		},
		{ pageTexts: [french, thai, emoji], thaiParts, texts: shownTexts }
	);
	expect(shownTexts.length).toBeGreaterThan(20);
	expect(checks.thaiEndsBetweenWords).toBe(true);
	expect(checks.cutTexts).toEqual([]);
	expect(emojiParts.join('')).toBe(emoji);
	expect(errors).toEqual([]);
	await page.close();
});

it('typing holds while the in-game menu is open and goes on when it closes', async () => {
	const line = Array.from({ length: 20 }, (_, index) => `word${index + 1}`).join(' ');
	const { page } = await stories.play('0000c003', { initialActions: [dialogue('long', `Ann: ${line}`)] });
	await expect
		.poll(async () => ((await dialogueText(page).textContent()) ?? '').length, { timeout: 30_000 })
		.toBeGreaterThan(3);
	await page.getByTestId('workspace-game-area').getByRole('button', { name: 'Menu' }).click();
	await page.getByRole('button', { name: 'Continue story' }).waitFor();
	const held = await dialogueText(page).textContent();
	await frames(page, 30);
	expect(await dialogueText(page).textContent()).toBe(held);
	await page.getByRole('button', { name: 'Continue story' }).click();
	await expect.poll(() => dialogueText(page).textContent()).not.toBe(held);
	await page.close();
});
