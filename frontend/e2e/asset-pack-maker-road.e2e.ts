/**
 * The asset pack maker's whole road in Chromium: a pack with a rock, an animated walker and a sand
 * autotile is made in the maker with its create dialogs and saved (a browser without a save picker downloads it); a new
 * project made on the hub imports the downloaded file through "Import pack"; a Spawn NPC action
 * puts the walker on the map, a Move NPC action walks it, and in the play-test it walks with its
 * own strips, beside the pack's sand painted with the palette. The import dialog's "Export project" saves the pack being made straight away.
 */
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findActiveMapSource, findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { frames, reachScenes, tilePoint, toolButton } from './frame-projects';
import {
	expectRoadPack,
	roadDetails,
	rockPng,
	sandSourcePng,
	slotLabels,
	walkRows,
	walkSheetPng
} from './maker-road';
import { projectsFolderPages, readRootFile } from './projects-folder';
import { addStartAction, playingNpcs, setPosition } from './start-list';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
let folder: string;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
	folder = await mkdtemp(join(tmpdir(), 'qm-maker-road-'));
}, 120_000);
afterAll(async () => {
	await projects?.close();
	await session?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

/**
 * Builds the road's pack in the maker through its create dialogs: the rock from a file dropped on
 * the Images list ("Create image"), the walker from a four-row sheet ("Create NPC", a run per row,
 * then its movement animations chosen in the NPC editor) and the sand from a Wang source ("Create
 * autotile"); then the pack's details.
 */
async function buildRoadPack(page: Page) {
	const nav = page.getByRole('navigation');
	await nav.getByRole('button', { name: 'Images', exact: true }).click();
	await page.getByRole('button', { name: 'Create image' }).waitFor();
	await page.evaluate((bytes) => {
		const transfer = new DataTransfer();
		transfer.items.add(new File([new Uint8Array(bytes)], 'rock.png', { type: 'image/png' }));
		const area = document.querySelector('[data-testid=maker-drop-area]')!;
		for (const type of ['dragenter', 'dragover', 'drop'])
			area.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
	}, Array.from(rockPng));
	const imageDialog = page.getByRole('dialog', { name: 'Create image' });
	await imageDialog.getByRole('img', { name: 'Uploaded file' }).waitFor();
	await imageDialog.getByLabel('Image name').fill('Rock');
	await imageDialog.getByRole('button', { name: 'Create image' }).click();
	await page.waitForURL(/\/asset-pack-maker\/images\/image-[0-9a-f]{8}$/);

	await nav.getByRole('button', { name: 'NPCs', exact: true }).click();
	await page.getByRole('button', { name: 'Create NPC' }).click();
	const npcDialog = page.getByRole('dialog', { name: 'Create NPC' });
	await npcDialog.getByLabel('NPC name').fill('Walker');
	await npcDialog
		.locator('input[type=file]')
		.setInputFiles({ name: 'walker sheet.png', mimeType: 'image/png', buffer: Buffer.from(walkSheetPng) });
	await npcDialog.getByRole('button', { name: 'Replace asset' }).waitFor();
	await npcDialog.getByRole('button', { name: /Define animations/ }).click();
	const define = page.getByRole('dialog', { name: 'Define NPC animations' });
	const grid = define.getByTestId('frame-grid');
	// 64 px of sheet shown at scale 2: 32 px cells. One run per row, dragged across its four frames.
	await expect.poll(async () => (await grid.boundingBox())?.width ?? 0).toBe(128);
	for (const [row, direction] of walkRows.entries()) {
		const box = (await grid.boundingBox())!;
		await page.mouse.move(box.x + 16, box.y + row * 32 + 16);
		await page.mouse.down();
		await page.mouse.move(box.x + 3 * 32 + 16, box.y + row * 32 + 16, { steps: 4 });
		await page.mouse.up();
		const runs = define.getByTestId('animation-draft-row');
		await expect.poll(() => runs.count()).toBe(row + 1);
		await runs.nth(row).getByLabel('Name', { exact: true }).fill(`walker_${direction}`);
	}
	if (shots) await page.screenshot({ path: `${shots}/maker-road-define.png` });
	await define.getByRole('button', { name: 'Create NPC' }).click();
	await page.waitForURL(/\/asset-pack-maker\/npcs\/npc-[0-9a-f]{8}$/);
	const editor = page.getByTestId('npc-editor');
	for (const direction of walkRows)
		await editor.getByLabel(slotLabels[direction]).selectOption({ label: `walker_${direction}` });
	if (shots) await page.screenshot({ path: `${shots}/maker-road-npc.png` });

	await nav.getByRole('button', { name: 'Autotiles', exact: true }).click();
	await page.getByRole('button', { name: 'Create autotile' }).click();
	const autotileDialog = page.getByRole('dialog', { name: 'Create autotile' });
	await autotileDialog
		.locator('input[type=file]')
		.setInputFiles({ name: 'sand.png', mimeType: 'image/png', buffer: Buffer.from(sandSourcePng) });
	await autotileDialog.getByRole('img', { name: 'Auto tileset preview' }).waitFor();
	await autotileDialog.getByLabel('Autotile name').fill('Sand');
	await autotileDialog.getByRole('button', { name: 'Create autotile' }).click();
	await page.waitForURL(/\/asset-pack-maker\/autotiles\/autotile-[0-9a-f]{8}$/);

	await nav.getByRole('button', { name: 'Asset pack', exact: true }).click();
	await page.getByLabel('Pack name').fill(roadDetails.name);
	await page.getByLabel('Description').fill(roadDetails.description);
	await page.getByLabel('Author').fill(roadDetails.author);
	await page.getByLabel('License').fill(roadDetails.license);
	await page.getByLabel('License').press('Tab');
}

/** The bytes of a file under the projects folder. */
const projectFileBytes = (page: Page, path: string) =>
	page.evaluate(async (segments) => {
		let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
		const file = await (await dir.getFileHandle(segments[segments.length - 1])).getFile();
		return Array.from(new Uint8Array(await file.arrayBuffer()));
	}, path.split('/'));

interface StoryFile {
	images: { id: string; name: string; url: string }[];
	animations: { id: string; url: string; hidden?: boolean }[];
	characters: { id: string; name: string; animationSet: Record<string, string> }[];
	terrains: { id: string; name: string; terrainSrc: string; autoTilesetSrc: string }[];
	maps: {
		id: string;
		initialActions: { type: string }[];
		terrainLayers: { terrainGrid?: Record<string, Record<string, string>> }[];
	}[];
}

describe('the asset pack maker, end to end', () => {
	it('makes a pack, downloads it, imports it into a new project and plays its walker', async () => {
		const { page, errors } = await projects.newPage();
		// Without a save picker the browser downloads the pack.
		await page.addInitScript(() => {
			Object.defineProperty(window, 'showSaveFilePicker', { value: undefined });
		});
		await page.goto(`${session.baseUrl}/editor`);
		await page.getByRole('link', { name: 'Make an asset pack' }).click();
		await page.getByLabel('Pack name').waitFor();
		await buildRoadPack(page);

		await page.getByRole('button', { name: 'Save pack' }).click();
		const [download] = await Promise.all([
			page.waitForEvent('download'),
			page.getByRole('dialog', { name: 'Save asset pack' }).getByRole('button', { name: 'Save pack' }).click()
		]);
		expect(download.suggestedFilename()).toBe('road-pack.qmpack');
		await page.getByText('Download of road-pack.qmpack started.').waitFor();
		const packPath = join(folder, 'road-pack.qmpack');
		await download.saveAs(packPath);
		await expectRoadPack(new Uint8Array(await readFile(packPath)));
		if (shots) await page.screenshot({ path: `${shots}/maker-road-saved.png` });

		// A new project on the hub takes the file through "Import pack".
		await page.goto(`${session.baseUrl}/editor`);
		await page.getByRole('button', { name: '+ New project' }).click();
		const newProject = page.getByRole('dialog', { name: 'New project' });
		await newProject.getByPlaceholder('Project name').fill('Road Story');
		await newProject.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/editor\/qm_[0-9a-f]{8}_road-story\/maps\/[^/]+$/);
		const [, , project, , mapId] = decodeURIComponent(new URL(page.url()).pathname).split('/');
		await page.getByRole('tab', { name: 'Project' }).click();
		await page.getByRole('button', { name: 'Import pack' }).click();
		const importDialog = page.locator('dialog[data-testid="import-asset-pack-dialog"][open]');
		await importDialog.locator('input[type="file"]').setInputFiles(packPath);
		await expect.poll(() => importDialog.getByTestId('pack-title').textContent()).toBe(roadDetails.name);
		await importDialog.getByRole('button', { name: 'Add all (3)' }).click();
		await page
			.getByRole('dialog', { name: 'Add all assets' })
			.getByRole('button', { name: 'Add all' })
			.click();
		await page.getByText('Imported 3 assets.').waitFor();
		if (shots) await page.screenshot({ path: `${shots}/maker-road-imported.png` });
		// The footer's "Close" (the browser's own close button is named so too).
		await importDialog.getByText('Close', { exact: true }).click();
		await importDialog.waitFor({ state: 'detached' });

		const story = async () =>
			JSON.parse((await readRootFile(page, `${project}/story.json`)) ?? '{}') as StoryFile;
		await expect.poll(async () => (await story()).characters?.map((npc) => npc.name)).toEqual(['Walker']);
		const saved = await story();
		const rock = saved.images.find((image) => image.name === 'Rock')!;
		expect(Buffer.from(await projectFileBytes(page, `${project}/assets/${rock.url}`))).toEqual(
			Buffer.from(rockPng)
		);
		expect(saved.terrains.map((terrain) => terrain.name)).toEqual(['Sand']);
		const walker = saved.characters[0];
		const strips = Object.fromEntries(walkRows.map((row) => [row, walker.animationSet[row]]));
		for (const row of walkRows)
			expect(saved.animations.find((animation) => animation.id === strips[row])).toMatchObject({
				hidden: true
			});

		// The start list spawns the walker on tile (1, 2) and walks it right to tile (6, 2), in sight
		// of the player, who starts at the new map's origin.
		await page.getByRole('tab', { name: 'Map editor' }).click();
		await page.waitForURL(`**/maps/${mapId}`);
		await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await expect.poll(() => page.evaluate(`(${findStoryStoreSource})('Road Story')`)).toBe(true);
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await addStartAction(page, 'Spawn', 'spawnNPCAction');
		const form = page.getByTestId('action-parameter-form');
		await form.getByRole('combobox', { name: 'Character' }).click();
		await page.getByRole('option', { name: /Walker/ }).click();
		await setPosition(page, { x: 1, y: 2 });
		await page.locator('nav[aria-label="Breadcrumb"]').getByText('On start').click();
		await addStartAction(page, 'Move NPC', 'moveNpcAction');
		await form.getByLabel('Character').selectOption({ label: 'Walker (From action: Spawn NPC)' });
		await setPosition(page, { x: 6, y: 2 });
		await expect
			.poll(async () => (await story()).maps[0].initialActions.map((action) => action.type))
			.toEqual(['spawnNPCAction', 'moveNpcAction']);

		// The sand, chosen in the palette's autotiles, painted as a 3 x 3 block above and right of the player.
		await page.getByRole('button', { name: 'Map', exact: true }).click();
		await reachScenes(page);
		await toolButton(page, 'Draw tile').click();
		await page.getByRole('tab', { name: 'Autotile' }).click();
		const sandCard = page.getByTestId('autotile-panel').getByRole('button', { name: 'Sand' });
		await sandCard.click();
		await expect.poll(() => sandCard.getAttribute('aria-pressed')).toBe('true');
		for (let y = -3; y <= -1; y++)
			for (let x = 2; x <= 4; x++) {
				const point = await tilePoint(page, x, y);
				await page.mouse.click(point.x, point.y);
			}
		const sandId = saved.terrains[0].id;
		const sandCells = async () =>
			(await story()).maps[0].terrainLayers.flatMap((layer) =>
				Object.entries(layer.terrainGrid ?? {}).flatMap(([x, column]) =>
					Object.entries(column)
						.filter(([, value]) => value === sandId)
						.map(([y]) => `${x},${y}`)
				)
			);
		await expect
			.poll(async () => (await sandCells()).sort())
			.toEqual(['2,-3', '2,-2', '2,-1', '3,-3', '3,-2', '3,-1', '4,-3', '4,-2', '4,-1'].sort());

		// In the play-test the walker walks right with the pack's "right" strip.
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.waitForURL(/\/play$/);
		await expect
			.poll(async () => (await playingNpcs(page))[0])
			.toMatchObject({ texture: `${strips.right}frames`, animation: strips.right, playing: true });
		const first = (await playingNpcs(page))[0].x;
		await frames(page, 10);
		expect((await playingNpcs(page))[0].x).toBeGreaterThan(first);
		if (shots) await page.screenshot({ path: `${shots}/maker-road-walking.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);

	it('"Export project" in the import dialog saves the pack at once, without the "Save pack" question', async () => {
		const { context, page, errors } = await session.newPage();
		try {
			await page.addInitScript(() => {
				Object.defineProperty(window, 'showSaveFilePicker', { value: undefined });
			});
			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.getByLabel('Pack name').fill('Before Import');
			await page.getByLabel('Pack name').press('Tab');
			await page.getByRole('button', { name: 'Import', exact: true }).click();
			const dialog = page.getByRole('dialog', { name: 'Import project' });
			const [download] = await Promise.all([
				page.waitForEvent('download'),
				dialog.getByRole('button', { name: 'Export project' }).click()
			]);
			expect(download.suggestedFilename()).toBe('before-import.qmpack');
			await page.getByText('Download of before-import.qmpack started.').waitFor();
			expect(await page.getByRole('dialog', { name: 'Save asset pack' }).isVisible()).toBe(false);
			expect(await dialog.isVisible()).toBe(true);
			const path = join(folder, 'before-import.qmpack');
			await download.saveAs(path);
			const zip = await JSZip.loadAsync(await readFile(path));
			const manifest = Object.keys(zip.files).find((name) => name.endsWith('pack.json'))!;
			expect(JSON.parse(await zip.file(manifest)!.async('string'))).toMatchObject({ name: 'Before Import' });
			if (shots) await page.screenshot({ path: `${shots}/maker-export-project.png` });
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});
});
