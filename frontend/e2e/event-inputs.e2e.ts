/**
 * The event editor's own parameter inputs in the real workspace, in Chromium on the browser storage
 * back-end: a Show choices action gets a choice whose hidden event receives a Dialogue action
 * through the picker, an Add event action creates and picks its event from the event picker, and
 * a Show Image action's properties are edited in their fields and by dragging the image on the game view.
 * What counts is what reaches story.json and what the pages show afterwards.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { frameProjects, readStory } from './frame-projects';
import { writeRootFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof frameProjects>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = frameProjects(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

interface SavedMap {
	initialActions: Record<string, unknown>[];
	storyEvents: { id: string; name: string; hidden?: boolean; actions: Record<string, unknown>[] }[];
}

const savedMap = async (page: Page, folder: string) =>
	((await readStory(page, folder)).maps as SavedMap[])[0];

async function openAction(
	page: Page,
	folder: string,
	actions: Record<string, unknown>[],
	route: string,
	extra: Record<string, unknown> = {}
) {
	const story = {
		...extra,
		storyName: 'Inputs Story',
		metadata: { storyId: folder.split('_')[1], schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Meadow',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: actions,
				storyEvents: [{ id: 'door', name: 'Door', actions: [] }]
			}
		],
		player: { startingMap: 'map-a' }
	};
	await writeRootFile(page, `${folder}/story.json`, JSON.stringify(story));
	const sign = pngFrom(32, 16, (x: number) => [200, x * 8, 40, 255]);
	await writeRootFile(page, `${folder}/assets/sign.png`, Array.from(sign));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a/${route}`);
	await page.getByTestId('action-parameter-form').waitFor();
}

describe('the choices input', () => {
	it('a new choice owns a hidden event; a Dialogue added inside its card is stored in that event', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000c1_choices';
		await openAction(
			page,
			folder,
			[{ id: 'ask', type: 'choicesAction', name: 'Show choices', text: 'Which way?', choices: [] }],
			'ask?bc=start'
		);
		const form = page.getByTestId('action-parameter-form');
		await form.getByText('No choices added.').waitFor();
		await form.getByRole('button', { name: '+ Add choice' }).click();
		await form.getByRole('button', { name: 'Choice 1 text' }).click();
		await form.getByRole('textbox', { name: 'Choice 1 text' }).fill('Go left');
		await page.keyboard.press('Enter');

		const choice = form.locator('[data-choice-id]');
		await choice.getByRole('button', { name: '+ Action...' }).click();
		const dialog = page.getByRole('dialog', { name: 'Add game action' });
		await dialog.locator('[data-action-type="dialogueAction"]').click();
		// The new action's page continues the choices page's trail.
		await page.waitForURL(/\/maps\/map-a\/[a-z0-9]+\?bc=start%2Cact%3Aask$/);
		const dialogueId = new URL(page.url()).pathname.split('/').at(-1)!;

		await expect
			.poll(async () => {
				const map = await savedMap(page, folder);
				const [saved] = map.initialActions[0].choices as { storyEventId: string }[];
				const event = map.storyEvents.find((entry) => entry.id === saved?.storyEventId);
				return { choices: map.initialActions[0].choices, event };
			})
			.toEqual({
				choices: [{ text: 'Go left', choiceId: expect.any(String), storyEventId: expect.any(String) }],
				event: {
					id: expect.any(String),
					name: 'Event 2',
					hidden: true,
					actions: [{ id: dialogueId, type: 'dialogueAction', name: 'Dialogue', dialogueSource: '' }]
				}
			});

		// Back on the choices page the choice shows its text and its event's new row.
		await page.goBack();
		await page.getByTestId('choices-input').waitFor();
		expect(await choice.getByTestId('inline-text-edit').textContent()).toContain('Go left');
		await choice.locator(`[role="row"][data-action-id="${dialogueId}"]`).waitFor();
		if (shots) await page.screenshot({ path: `${shots}/choices-input.png` });

		// Removing the choice deletes its event (its Dialogue goes with it, after a question).
		await form.getByRole('button', { name: 'Remove choice 1' }).click();
		await page
			.getByRole('dialog', { name: /Remove choice/ })
			.getByRole('button', { name: 'Remove' })
			.click();
		await form.getByText('No choices added.').waitFor();
		await expect
			.poll(async () => {
				const map = await savedMap(page, folder);
				return { choices: map.initialActions[0].choices, events: map.storyEvents.map((entry) => entry.id) };
			})
			.toEqual({ choices: [], events: ['door'] });
		expect(errors).toEqual([]);
		await page.close();
	});
});

describe('the event picker', () => {
	it('"+ Create event" makes "Event 2", picks it and shows its card under the picker', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000c2_picker';
		await openAction(
			page,
			folder,
			[{ id: 'add', type: 'addStoryEventAction', name: 'Add event', storyEventId: '', instanceId: 'x1' }],
			'add?bc=start'
		);
		const picker = page.getByRole('combobox', { name: 'Event' });
		expect(await picker.textContent()).toContain('No event selected');
		await picker.focus();
		await page.keyboard.press('ArrowDown');
		const list = page.getByRole('listbox');
		expect(await list.getByRole('option').allTextContents()).toEqual([expect.stringContaining('Door')]);
		if (shots) await page.screenshot({ path: `${shots}/event-picker.png` });
		await page.getByRole('button', { name: '+ Create event' }).click();
		await list.waitFor({ state: 'detached' });
		await expect.poll(() => picker.textContent()).toContain('Event 2');

		const card = page.getByTestId('story-event-card');
		expect(await card.getByRole('button', { name: 'Event name' }).textContent()).toContain('Event 2');
		await expect
			.poll(async () => {
				const map = await savedMap(page, folder);
				const created = map.storyEvents.find((entry) => entry.name === 'Event 2');
				return created && map.initialActions[0].storyEventId === created.id && !created.hidden;
			})
			.toBe(true);
		expect(errors).toEqual([]);
		await page.close();
	});
});

describe('the image-properties input', () => {
	it('a typed position is clamped, and dragging the image on the game view stores its new place', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000c3_image';
		const imageProperties = {
			inGameImageId: 'img1',
			position: { x: 50, y: 50 },
			scale: { x: 0.25, y: 0.25 },
			opacity: 1,
			rotation: 0
		};
		await openAction(
			page,
			folder,
			[{ id: 'show', type: 'showImageAction', name: 'Show Image', imageId: 'pic', imageProperties }],
			'show?bc=start',
			{ images: [{ id: 'pic', name: 'Sign', url: 'sign.png' }] }
		);
		const form = page.getByTestId('action-parameter-form');
		const properties = async () =>
			(await savedMap(page, folder)).initialActions[0].imageProperties as typeof imageProperties;

		const x = form.getByRole('group', { name: 'Position (%)' }).getByRole('spinbutton', { name: 'X' });
		await x.fill('150');
		await x.press('Tab');
		expect(await x.inputValue()).toBe('100');
		await expect.poll(async () => (await properties()).position).toEqual({ x: 100, y: 50 });

		// The game view draws the image where the fields put it; dragging it moves it back.
		const image = page.locator('.image-editor-image');
		await expect.poll(() => image.getAttribute('style')).toContain('left: 100%');
		// The picture loads from the project folder after the box is placed: wait for its size.
		await expect
			.poll(() => image.locator('img').evaluate((img: HTMLImageElement) => img.naturalWidth))
			.toBe(32);
		const box = (await image.boundingBox())!;
		expect(box.height).toBeGreaterThan(0);
		await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
		await page.mouse.down();
		await page.mouse.move(box.x + box.width / 4 - 200, box.y + box.height / 2 + 40, { steps: 5 });
		await page.mouse.up();
		// The field follows the drag at once; story.json gets the last place with the next autosave.
		const shownX = Number(await x.inputValue());
		const shownY = Number(
			await form
				.getByRole('group', { name: 'Position (%)' })
				.getByRole('spinbutton', { name: 'Y' })
				.inputValue()
		);
		expect(shownX).toBeLessThan(100);
		expect(shownY).toBeGreaterThan(50);
		for (const number of [shownX, shownY]) expect(Math.round(number * 100) / 100).toBe(number);
		await expect.poll(async () => (await properties()).position).toEqual({ x: shownX, y: shownY });
		if (shots) await page.screenshot({ path: `${shots}/image-properties.png` });
		expect(errors).toEqual([]);
		await page.close();
	});
});
