/**
 * Creating assets in passing, in the real workspace routes in Chromium on the browser storage
 * back-end: an NPC made from a four-direction sprite sheet while writing a Spawn NPC action walks
 * with its new strips in the play-test, and "+ Create tileset" in the palette selects the new
 * tileset, whose tiles a stamp then paints. Pictures are drawn by the test.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { findActiveMapSource, findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import {
	frameProjects,
	frames,
	pixelAt,
	reachScenes,
	savedCells,
	tilePoint,
	toolButton
} from './frame-projects';
import { projectsFolderPages, readStoryFile, writeStoryFile } from './projects-folder';
import { addStartAction, playingNpcs, setPosition } from './start-list';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
let framed: ReturnType<typeof frameProjects>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
	framed = frameProjects(session);
});
afterAll(async () => {
	await projects?.close();
	await framed?.close();
	await session?.close();
});

/** Four rows of four 16 px frames: walking down, left, right and up, each frame its own colour. */
const walkSheet = () =>
	pngFrom(64, 64, (x: number, y: number) => [
		40 + Math.floor(x / 16) * 50,
		40 + Math.floor(y / 16) * 50,
		200,
		255
	]);
const walkRows = ['down', 'left', 'right', 'up'] as const;
const roleLabels = { down: 'Walk down', left: 'Walk left', right: 'Walk right', up: 'Walk up' };

interface StoryFile {
	animations: { id: string; name: string; url: string; hidden?: boolean; frameWidth: number }[];
	characters: { id: string; name: string; animations: string[]; animationSet: Record<string, string> }[];
	maps: { initialActions: Record<string, unknown>[] }[];
}

function npcStory(storyId: string) {
	return {
		storyName: 'Walker Story',
		metadata: { storyId, schemaVersion: 3 },
		maps: [
			{
				id: 'map-a',
				name: 'Square',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				initialActions: [],
				storyEvents: []
			}
		],
		player: { startingMap: 'map-a' }
	};
}

describe('creating assets in the workspace', () => {
	it('makes an NPC from a four-direction sheet in a Spawn NPC action; in the play-test it walks with the new strips', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_000000e1_walker';
		await writeStoryFile(page, folder, npcStory('000000e1'));
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-a`);
		await page.getByTestId('map-editor-side-panel').waitFor();
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await expect.poll(() => page.evaluate(`(${findStoryStoreSource})('Walker Story')`)).toBe(true);
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await addStartAction(page, 'Spawn', 'spawnNPCAction');

		// The NPC is made in passing from the action's Character field.
		const form = page.getByTestId('action-parameter-form');
		const character = form.getByRole('combobox', { name: 'Character' });
		await character.click();
		await page.getByRole('button', { name: '+ Create new NPC' }).click();
		const dialog = page.getByRole('dialog', { name: 'Create NPC' });
		await dialog.getByPlaceholder('NPC name...').fill('Walker');
		await dialog.locator('input[type="file"]').setInputFiles({
			name: 'walker sheet.png',
			mimeType: 'image/png',
			buffer: walkSheet()
		});
		await dialog.getByRole('button', { name: 'Replace asset' }).waitFor();
		await dialog.getByRole('button', { name: 'Define animations' }).click();
		const define = page.getByRole('dialog', { name: 'Define NPC animations' });
		const grid = define.getByTestId('frame-grid');
		await expect.poll(async () => (await grid.boundingBox())?.width ?? 0).toBe(128);
		// 64 px of sheet shown at scale 2: 32 px cells. One row run per direction (the dialog grows
		// with its table, so the grid is found again for each).
		for (const row of [0, 1, 2, 3]) {
			const box = (await grid.boundingBox())!;
			await page.mouse.move(box.x + 16, box.y + row * 32 + 16);
			await page.mouse.down();
			await page.mouse.move(box.x + 3 * 32 + 16, box.y + row * 32 + 16, { steps: 4 });
			await page.mouse.up();
			await expect.poll(() => define.getByTestId('animation-draft-row').count()).toBe(row + 1);
		}
		const rows = define.getByTestId('animation-draft-row');
		await expect.poll(() => rows.count()).toBe(4);
		for (const [index, role] of walkRows.entries()) {
			await rows.nth(index).getByLabel('Name').fill(`walker_${role}`);
			await rows
				.nth(index)
				.getByRole('combobox', { name: 'Move direction' })
				.selectOption({ label: roleLabels[role] });
		}
		if (shots) await page.screenshot({ path: `${shots}/create-npc-define.png` });
		await define.getByRole('button', { name: 'Create NPC' }).click();
		await define.waitFor({ state: 'hidden' });

		// The new NPC is the action's character; its four strips are hidden animations.
		const story = () => readStoryFile<StoryFile>(page, folder);
		await expect.poll(async () => (await story()).characters?.length ?? 0).toBe(1);
		const saved = await story();
		const walker = saved.characters[0];
		expect(walker.name).toBe('Walker');
		const byName = Object.fromEntries(saved.animations.map((animation) => [animation.name, animation]));
		for (const role of walkRows) {
			expect(byName[`walker_${role}`]).toMatchObject({
				hidden: true,
				frameWidth: 16,
				url: expect.stringMatching(/^anim-.+-blob$/)
			});
			expect(walker.animationSet[role]).toBe(byName[`walker_${role}`].id);
		}
		await expect.poll(async () => (await story()).maps[0].initialActions[0]?.characterId).toBe(walker.id);
		expect(await character.textContent()).toContain('Walker');
		// The picker stays open on the new row; Escape closes it.
		if ((await character.getAttribute('aria-expanded')) === 'true') await page.keyboard.press('Escape');
		await expect.poll(() => character.getAttribute('aria-expanded')).toBe('false');

		// Placed on tile (2, 3), then walked right to tile (9, 3).
		await setPosition(page, { x: 2, y: 3 });
		await page.locator('nav[aria-label="Breadcrumb"]').getByText('On start').click();
		await addStartAction(page, 'Move NPC', 'moveNpcAction');
		await form.getByLabel('Character').selectOption({ label: 'Walker (From action: Spawn NPC)' });
		await setPosition(page, { x: 9, y: 3 });
		await expect
			.poll(async () => (await story()).maps[0].initialActions.map((action) => action.type))
			.toEqual(['spawnNPCAction', 'moveNpcAction']);

		// In the play-test the NPC walks right with the new "right" strip.
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.waitForURL(/\/play$/);
		const right = byName.walker_right.id;
		await expect
			.poll(async () => (await playingNpcs(page))[0])
			.toMatchObject({ texture: `${right}frames`, animation: right, playing: true });
		const first = (await playingNpcs(page))[0].x;
		await frames(page, 10);
		expect((await playingNpcs(page))[0].x).toBeGreaterThan(first);
		if (shots) await page.screenshot({ path: `${shots}/create-npc-walking.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);

	it('"+ Create tileset" in the palette selects the new tileset, and a stamp paints its tiles', async () => {
		const { page, errors } = await framed.newPage();
		const folder = 'qm_000000e2_tileset';
		await framed.openProject(page, folder, '/maps/map-a');
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		const panel = page.getByTestId('tileset-panel');
		await panel.getByRole('button', { name: '+ Create tileset' }).click();
		const dialog = page.getByRole('dialog', { name: 'Create Tileset' });
		expect(await dialog.locator('strong').textContent()).toBe('16px tile');
		// Two 16 px tiles side by side: orange, then teal.
		const tiles = pngFrom(32, 16, (x: number) => (x < 16 ? [240, 120, 20, 255] : [20, 160, 150, 255]));
		await dialog
			.locator('input[type="file"]')
			.setInputFiles({ name: 'lava.png', mimeType: 'image/png', buffer: tiles });
		await dialog.getByRole('img', { name: 'Uploaded tileset' }).waitFor();
		expect(await dialog.getByPlaceholder('Name...').inputValue()).toBe('lava');
		await dialog.getByRole('button', { name: 'Create tileset' }).click();
		await dialog.waitFor({ state: 'hidden' });

		const tab = panel.getByRole('tab', { name: 'lava' });
		await expect.poll(() => tab.getAttribute('aria-selected')).toBe('true');
		const savedTileset = async () =>
			(
				(await readStoryFile(page, folder)).terrainTilesets as {
					id: string;
					name: string;
					tileSize: number;
				}[]
			).find((tileset) => tileset.name === 'lava');
		await expect.poll(async () => (await savedTileset())?.tileSize).toBe(16);
		const id = (await savedTileset())!.id;
		// The game restarted with the new texture; pick the teal tile (zoom 2) and stamp it. The restart
		// shows the game again only once the scene exists: until then a click hits no canvas.
		await expect
			.poll(() => page.evaluate(`!!window.__qmActiveMap.scene?.textures.exists(${JSON.stringify(id)})`))
			.toBe(true);
		await reachScenes(page);
		await expect
			.poll(() => page.evaluate(`document.getElementById('game')?.style.visibility !== 'hidden'`))
			.toBe(true);
		await frames(page);
		const canvas = page.getByTestId('tileset-canvas');
		await expect.poll(async () => (await canvas.boundingBox())?.width ?? 0).toBe(64);
		const picker = (await canvas.boundingBox())!;
		await page.mouse.click(picker.x + 32 + 8, picker.y + 8);
		const cell = await tilePoint(page, 6, 3);
		await page.mouse.click(cell.x, cell.y);
		await expect
			.poll(() => savedCells(page, folder, 'map-a', 'ground'))
			.toMatchObject({ '6': { '3': `tileset__${id}__1` } });
		await frames(page);
		expect(await pixelAt(page, cell)).toEqual([20, 160, 150]);
		if (shots) await page.screenshot({ path: `${shots}/create-tileset-painted.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 120_000);
});
