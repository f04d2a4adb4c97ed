/**
 * The dialogue script editor in Chromium: completion with the keyboard, highlighting, pasting
 * formatted text, and its own undo history beside the action list's; and on a Dialogue action's
 * page in the real workspace, where the script reaches story.json.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildRoot, startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';
import type { DialogueEditorPageProbe } from './dialogue-editor-page/entry';

declare const __dialogueEditorPage: DialogueEditorPageProbe;

let session: E2eSession;
beforeAll(async () => {
	session = await startSession(testPageRoot('dialogue-editor-page'));
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open() {
	const { page, errors, context } = await session.newPage();
	await page.goto(session.baseUrl + '/', { waitUntil: 'domcontentloaded' });
	await page.waitForFunction(() => '__dialogueEditorPage' in window);
	const editor = page.getByRole('textbox', { name: 'Dialogue' });
	await editor.click();
	return { page, errors, editor, close: () => context.close() };
}

const source = (page: Page) => page.evaluate(() => __dialogueEditorPage.source());
const optionLabels = (page: Page) =>
	page.locator('[data-testid="command-autocomplete"] [role="option"] .completion-label').allTextContents();
const editorText = (page: Page) =>
	page.getByTestId('dialogue-script-editor').evaluate((element) => (element as HTMLElement).innerText);

describe('completion', () => {
	it('"@p" and Enter writes "portrait " and opens the owner list; a hostile name shows as text', async () => {
		const { page, errors, close } = await open();
		await page.keyboard.type('@p');
		await expect.poll(() => optionLabels(page)).toEqual(['portrait', 'no_page_break']);
		await page.keyboard.press('Enter');
		await expect.poll(() => source(page)).toBe('@portrait ');
		await expect
			.poll(() => optionLabels(page))
			.toEqual(['none', 'player', 'bob', '<img src=x onerror="window.__pwned=1">']);
		expect(await page.locator('img[src="x"]').count()).toBe(0);
		expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
		// Bob's portrait is an animated strip, the player's an image.
		const list = page.getByTestId('command-autocomplete');
		expect(await list.locator('[data-value="bob"] [data-preview-kind="animated"]').count()).toBe(1);
		expect(await list.locator('[data-value="player"] [data-preview-kind="image"]').count()).toBe(1);
		// The list hangs under the caret, inside the window.
		const box = (await list.boundingBox())!;
		const caretLine = (await page.getByTestId('dialogue-script-editor').boundingBox())!;
		expect(box.y).toBeGreaterThan(caretLine.y);
		expect(box.y).toBeLessThan(caretLine.y + 60);

		await page.keyboard.type('pl');
		await expect.poll(() => optionLabels(page)).toEqual(['player']);
		await page.keyboard.press('Tab');
		await expect.poll(() => optionLabels(page)).toEqual(['happy', 'sad']);
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await expect.poll(() => source(page)).toBe('@portrait player sad');
		expect(await list.count()).toBe(0);
		// The command line is coloured, and the next line is typed after it.
		await page.keyboard.press('Enter');
		await page.keyboard.type('Bob: hello');
		await expect.poll(() => source(page)).toBe('@portrait player sad\nBob: hello');
		const editor = page.getByTestId('dialogue-script-editor');
		await expect
			.poll(() => editor.locator('.text-primary').allTextContents())
			.toEqual(['@portrait player sad']);
		await expect.poll(() => editor.locator('.text-accent').allTextContents()).toEqual(['Bob:']);
		expect(errors).toEqual([]);
		await close();
	});

	it('an indented command gets no list; Escape closes a list; a click elsewhere closes it', async () => {
		const { page, close } = await open();
		await page.keyboard.type('  @wa');
		await expect.poll(() => source(page)).toBe('  @wa');
		expect(await page.getByTestId('command-autocomplete').count()).toBe(0);
		await page.keyboard.press('Enter');
		await page.keyboard.type('@wait ');
		await expect.poll(() => optionLabels(page)).toEqual(['250', '500', '1000']);
		await expect(page.getByTestId('command-autocomplete').textContent()).resolves.toContain(
			'Specify duration in ms'
		);
		await page.keyboard.press('Escape');
		expect(await page.getByTestId('command-autocomplete').count()).toBe(0);
		await page.keyboard.type('1');
		await expect.poll(() => optionLabels(page)).toEqual(['1000']);
		await page.locator('#formatted').click();
		await expect.poll(() => page.getByTestId('command-autocomplete').count()).toBe(0);
		expect(await source(page)).toBe('  @wa\n@wait 1');
		await close();
	});
});

describe('text', () => {
	it('keeps the caret on an empty last line after re-highlighting, however the line break was typed', async () => {
		const { page, close } = await open();
		await page.keyboard.type('Bob: hi');
		await page.keyboard.press('Enter');
		await expect.poll(() => source(page)).toBe('Bob: hi\n');
		// Wait for the re-highlighting, then type on the new line.
		await page.waitForTimeout(100);
		await page.keyboard.type('next');
		await expect.poll(() => source(page)).toBe('Bob: hi\nnext');
		await expect.poll(() => editorText(page)).toBe('Bob: hi\nnext');
		// Shift+Enter is the browser's own line break: the line it shows is the only one added.
		await page.keyboard.press('Shift+Enter');
		await expect.poll(() => source(page)).toBe('Bob: hi\nnext\n');
		await page.keyboard.type('more');
		await expect.poll(() => source(page)).toBe('Bob: hi\nnext\nmore');
		await page.keyboard.press('Backspace');
		await page.keyboard.press('Backspace');
		await page.keyboard.press('Backspace');
		await page.keyboard.press('Backspace');
		await expect.poll(() => source(page)).toBe('Bob: hi\nnext\n');
		await close();
	});

	it('pasting formatted text inserts its plain text, and never the copied actions', async () => {
		const { page, editor, close } = await open();
		// Copy an action first: the list's Ctrl+V must leave the editor alone.
		await page.locator('[role="row"][data-action-id="a2"]').click({ position: { x: 200, y: 8 } });
		await page.keyboard.press('Control+c');
		await expect.poll(() => page.getByText('Action copied').count()).toBe(1);
		// A press outside the rows ends their selection, so Ctrl+C copies the page's text.
		await page.locator('#formatted').click();
		await page.locator('#formatted').selectText();
		await page.keyboard.press('Control+c');
		await editor.click();
		await page.keyboard.type('Say: ');
		await page.keyboard.press('Control+v');
		await expect.poll(() => source(page)).toBe('Say: Bold words and slanted ones');
		expect(await editor.locator('b, i').count()).toBe(0);
		expect(await page.evaluate(() => __dialogueEditorPage.ids())).toEqual(['d1', 'a2', 'a3']);
		// Typing goes on after the pasted text.
		await page.keyboard.type('!');
		await expect.poll(() => source(page)).toBe('Say: Bold words and slanted ones!');
		await close();
	});

	it('Ctrl+Z undoes typing inside the editor, word by word, and not the action list', async () => {
		const { page, editor, close } = await open();
		// A reorder of the list enters the list's own history.
		await page.locator('[role="row"][data-action-id="a2"]').click({ position: { x: 200, y: 8 } });
		await page.keyboard.press('Alt+ArrowDown');
		await expect.poll(() => page.evaluate(() => __dialogueEditorPage.ids())).toEqual(['d1', 'a3', 'a2']);

		await editor.click();
		await page.keyboard.type('Hello there.');
		await expect.poll(() => source(page)).toBe('Hello there.');
		await page.keyboard.press('Control+z');
		await expect.poll(() => source(page)).toBe('Hello ');
		await expect.poll(() => editorText(page)).toBe('Hello ');
		await page.keyboard.press('Control+z');
		await expect.poll(() => source(page)).toBe('');
		// Nothing more to undo in the editor: the list keeps its order.
		await page.keyboard.press('Control+z');
		expect(await page.evaluate(() => __dialogueEditorPage.ids())).toEqual(['d1', 'a3', 'a2']);
		await page.keyboard.press('Control+Shift+z');
		await expect.poll(() => source(page)).toBe('Hello ');

		// Outside the editor Ctrl+Z is the list's again.
		await page.locator('#formatted').click();
		await page.keyboard.press('Control+z');
		await expect.poll(() => page.evaluate(() => __dialogueEditorPage.ids())).toEqual(['d1', 'a2', 'a3']);
		expect(await source(page)).toBe('Hello ');
		await close();
	});
});

describe('on the action page of the editor', () => {
	let app: E2eSession;
	beforeAll(async () => {
		app = await startSession(buildRoot);
	}, 120_000);
	afterAll(async () => {
		await app?.close();
	});

	const folder = 'qm_000000d1_script';
	const story = {
		storyName: 'Script Story',
		metadata: { storyId: '000000d1', schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: [{ id: 'd1', type: 'dialogueAction', name: 'Dialogue', dialogueSource: 'Hi' }],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' }
	};

	/** The script of the Dialogue action as saved in the project's story.json. */
	const savedScript = (page: Page) =>
		page.evaluate(async (name) => {
			const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			const file = await (await root.getDirectoryHandle(name)).getFileHandle('story.json');
			return JSON.parse(await (await file.getFile()).text()).maps[0].initialActions[0].dialogueSource;
		}, folder);

	it('edits the script with completion and undo, and the autosave writes it to story.json', async () => {
		const { page, errors, context } = await app.newPage();
		await context.addInitScript(() => {
			(window as unknown as Record<string, unknown>).showDirectoryPicker = async () =>
				(await navigator.storage.getDirectory()).getDirectoryHandle('projects', { create: true });
		});
		await page.goto(app.baseUrl + '/editor');
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByTestId('project-card').first().waitFor();
		await page.evaluate(
			async ([name, text]) => {
				const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
				const dir = await root.getDirectoryHandle(name, { create: true });
				const writable = await (await dir.getFileHandle('story.json', { create: true })).createWritable();
				await writable.write(text);
				await writable.close();
			},
			[folder, JSON.stringify(story)] as const
		);
		await page.goto(`${app.baseUrl}/editor/${folder}/maps/map-a/d1?bc=start`);
		const editor = page.getByRole('textbox', { name: 'Dialogue' });
		await editor.waitFor();
		expect(await editor.innerText()).toBe('Hi');
		await editor.click();
		await page.keyboard.press('Control+End');
		await page.keyboard.press('Enter');
		await page.keyboard.type('@w');
		await expect.poll(() => optionLabels(page)).toEqual(['wait']);
		await page.keyboard.press('Enter');
		await expect.poll(() => optionLabels(page)).toEqual(['250', '500', '1000']);
		const shots = process.env.QM_SCREENSHOTS;
		if (shots) await page.screenshot({ path: `${shots}/dialogue-script-editor.png` });
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await expect.poll(() => savedScript(page)).toBe('Hi\n@wait 500');
		await expect.poll(() => editor.locator('.text-primary').allTextContents()).toEqual(['@wait 500']);
		// Undo in the editor takes back the chosen length only; the autosave follows.
		await page.keyboard.press('Control+z');
		await expect.poll(() => savedScript(page)).toBe('Hi\n@wait ');
		expect(errors).toEqual([]);
		await context.close();
	});
});
