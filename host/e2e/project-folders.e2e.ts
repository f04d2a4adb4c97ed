/**
 * Project folders from strangers on the real host: a story.json that does not parse is listed and
 * shown as damaged with its reason and keeps its bytes; a project whose "saves" is a link into the
 * home folder never gets a slot written through it.
 */
import { mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';

let harness: Harness;
let host: HostSession;

beforeAll(async () => {
	harness = await startHarness();
	host = await harness.start();
	await waitForBridge(host.driver);
});

afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const projectPath = (folder: string, ...names: string[]) =>
	join(harness.appLocalData(), 'projects', folder, ...names);

function writeProject(folder: string, storyText: string) {
	mkdirSync(projectPath(folder), { recursive: true });
	writeFileSync(projectPath(folder, 'story.json'), storyText);
}

const story = (name: string) =>
	JSON.stringify({
		storyName: name,
		metadata: { storyId: '0000f00d', schemaVersion: 3 },
		maps: [
			{ id: 'map-one', name: 'One', tileSize: 16, terrainLayers: [], initialActions: [], storyEvents: [] }
		],
		player: { startingMap: 'map-one' }
	});

const text = async (css: string) => (await host.driver.findElements(By.css(css)))[0]?.getText();

describe('project folders from elsewhere on the real host', () => {
	it('lists a story.json that does not parse as damaged, and shows why it does not open', async () => {
		const folder = 'qm_0000dead_nan-story';
		const broken = '{\n  "storyName": "Nan",\n  "gameConfig": { "zoom": NaN }\n}';
		writeProject(folder, broken);
		const driver = host.driver;

		await loadPage(driver, 'qm://localhost/editor');
		const card = await waitFor(
			'the damaged card',
			async () =>
				(
					await driver.findElements(By.css(`[data-testid="damaged-project-card"][data-folder="${folder}"]`))
				)[0],
			30_000
		);
		expect(await card.getText()).toContain('Damaged');
		expect(await card.getText()).toMatch(/story\.json is not valid JSON: /);

		await loadPage(driver, `qm://localhost/editor/${folder}/maps`);
		const error = await waitFor('the failure page', () => text('[data-testid="project-load-error"]'), 30_000);
		expect(error).toBe('Failed to read project data. Please contact support.');
		expect(await text('[data-testid="project-load-reason"]')).toMatch(/^story\.json is not valid JSON: /);
		expect(readFileSync(projectPath(folder, 'story.json'), 'utf8')).toBe(broken);
		expect(readdirSync(projectPath(folder))).toEqual(['story.json']);
	});

	it('never writes a save slot through a "saves" folder that links into the home folder', async () => {
		const folder = 'qm_0000f00d_linked-saves';
		const original = story('Linked saves');
		writeProject(folder, original);
		const elsewhere = join(harness.folders.home, 'Documents');
		mkdirSync(elsewhere, { recursive: true });
		writeFileSync(join(elsewhere, 'keep.txt'), 'mine');
		symlinkSync(elsewhere, projectPath(folder, 'saves'));
		const driver = host.driver;

		await loadPage(driver, `qm://localhost/editor/${folder}/play`);
		const create = await waitFor(
			'the save button to be enabled',
			async () => {
				const button = (await driver.findElements(By.css('[data-testid="create-save"]')))[0];
				return button && (await button.isEnabled()) ? button : undefined;
			},
			60_000
		);
		await create.click();
		const error = await waitFor('the save error', () => text('[data-testid="save-load-error"]'));
		expect(error).toBe(
			'Could not save: The project\'s "saves" folder is a link to another place: saves are not read or written through it.'
		);
		expect(readdirSync(elsewhere)).toEqual(['keep.txt']);
		expect(readFileSync(projectPath(folder, 'story.json'), 'utf8')).toBe(original);
		const shots = process.env.QM_SCREENSHOTS;
		if (shots)
			writeFileSync(
				join(shots, 'host-linked-saves.png'),
				Buffer.from(await driver.takeScreenshot(), 'base64')
			);
	});

	it('lists a saves folder from elsewhere: a copied slot, odd and damaged files, and says why a load fails or where it landed', async () => {
		const folder = 'qm_0000f00d_odd-saves';
		const original = story('Odd saves');
		writeProject(folder, original);
		const saves = projectPath(folder, 'saves');
		mkdirSync(saves, { recursive: true });
		const record = (slotId: string, extra: Record<string, unknown> = {}) =>
			JSON.stringify({
				version: 2,
				storyId: '0000f00d',
				timestamp: Date.UTC(2026, 0, 1),
				slotId,
				label: `Label ${slotId}`,
				activeMapId: 'map-one',
				playerPosition: { x: 24, y: 24 },
				variables: [],
				activeBgMusicId: null,
				mapSnapshots: {},
				...extra
			});
		writeFileSync(
			join(saves, 'slot-home.json'),
			record('home', { label: 'Home', timestamp: Date.UTC(2026, 0, 3) })
		);
		writeFileSync(join(saves, 'slot-home (copy).json'), record('home', { label: 'Home copy' }));
		writeFileSync(join(saves, 'slot-label.json'), record('label', { label: { text: 'x' } }));
		writeFileSync(
			join(saves, 'slot-theirs.json'),
			record('theirs', { storyId: 'ffffffff', label: 'Theirs' })
		);
		writeFileSync(join(saves, 'slot-junk.json'), Buffer.alloc(20 * 1024 * 1024, 120));
		writeFileSync(
			join(saves, 'slot-gone.json'),
			record('gone', { activeMapId: 'no-such-map', label: 'Gone map' })
		);
		const driver = host.driver;

		await loadPage(driver, `qm://localhost/editor/${folder}/play`);
		const rows = await waitFor(
			'the slots',
			async () => {
				const found = await driver.findElements(By.css('[data-slot-id]'));
				return found.length === 6 ? found : undefined;
			},
			60_000
		);
		const listed = await Promise.all(
			rows.map(async (row) => [
				await row.getAttribute('data-slot-id'),
				(await row.getAttribute('data-slot-source')) ?? '',
				(await row.getText()).includes('Duplicate')
					? 'duplicate'
					: (await row.getText()).includes('Damaged')
						? 'damaged'
						: ''
			])
		);
		expect(listed.sort()).toEqual([
			['gone', '', ''],
			['home', '', ''],
			['home', 'slot-home (copy).json', 'duplicate'],
			['junk', 'slot-junk.json', 'damaged'],
			['label', '', ''],
			['theirs', '', '']
		]);
		const junk = await driver.findElement(By.css('[data-slot-id="junk"]'));
		expect(await junk.getText()).toContain('The save file is larger than 16 MB.');

		// Loading another story's save is refused where the user sees it.
		const theirs = await driver.findElement(By.css('[data-slot-id="theirs"]'));
		await theirs.findElement(By.xpath(".//button[normalize-space()='Load']")).click();
		await (
			await waitFor(
				'the dialog',
				async () =>
					(await driver.findElements(By.xpath("//dialog[@open]//button[normalize-space()='Load']")))[0]
			)
		).click();
		const error = await waitFor('the load error', () => text('[data-testid="save-load-error"]'));
		expect(error).toBe('Could not load "Theirs": This save belongs to another story.');
		if (process.env.QM_SCREENSHOTS)
			writeFileSync(
				join(process.env.QM_SCREENSHOTS, 'host-odd-saves.png'),
				Buffer.from(await driver.takeScreenshot(), 'base64')
			);

		// A save made on a map the story no longer has loads on the starting map.
		const gone = await driver.findElement(By.css('[data-slot-id="gone"]'));
		await gone.findElement(By.xpath(".//button[normalize-space()='Load']")).click();
		await (
			await waitFor(
				'the dialog',
				async () =>
					(await driver.findElements(By.xpath("//dialog[@open]//button[normalize-space()='Load']")))[0]
			)
		).click();
		const landed = async () =>
			await inPage<string[] | undefined>(
				driver,
				'return window.game?.scene.getScenes(true).map((s) => s.scene.key);'
			);
		await waitFor('the save loaded', async () =>
			(await landed())?.includes('map-one') && (await text('[data-testid="save-load-error"]')) === undefined
				? true
				: undefined
		);
		expect(readFileSync(projectPath(folder, 'story.json'), 'utf8')).toBe(original);
	});
});
