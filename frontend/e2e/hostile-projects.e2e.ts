/**
 * Project folders from strangers, opened in the built editor on the browser storage back-end: each
 * either opens to the editor and plays, or shows the failure page naming what is wrong. story.json
 * keeps its bytes in every case, unless a migration wrote its backup first.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, readRootFile, writeRootFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const map = (id: string, extra: Record<string, unknown> = {}) => ({
	id,
	name: id,
	tileSize: 16,
	terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: {} }],
	mapObjects: [],
	initialActions: [],
	storyEvents: [],
	...extra
});
const wait = (id: string) => ({ id, type: 'waitTimerAction', name: 'Wait', time: 0.01 });
const story = (extra: Record<string, unknown>) =>
	JSON.stringify({
		storyName: 'Stranger',
		metadata: { storyId: '0000abcd', schemaVersion: 3 },
		maps: [map('map-a')],
		player: { startingMap: 'map-a' },
		...extra
	});
/** Conditionals `levels` deep around one action, written as text (no recursion to build it). */
const nested = (levels: number) =>
	'{"id":"c","isConditional":true,"variableId":"","comparison":"=","actions":['.repeat(levels) +
	'{"id":"leaf","type":"waitTimerAction","time":0}' +
	']}'.repeat(levels);
const deepStory = (levels: number) =>
	`{"storyName":"Deep","metadata":{"schemaVersion":3},"player":{"startingMap":"m"},"maps":[{"id":"m","name":"Cave",` +
	`"initialActions":[],"storyEvents":[{"id":"e","name":"Boss fight","actions":[${nested(levels)}]}]}]}`;

const unreadable = 'Failed to read project data. Please contact support.';

interface Opens {
	opens: true;
	/** The toast of repairs shows (the story needed them). */
	repaired: boolean;
	/** A migration ran: its backup holds the old bytes and story.json was rewritten. */
	migrated?: boolean;
	/** The map the game shows ("map-a" unless given). */
	opensOn?: RegExp;
}
interface Fails {
	opens: false;
	reason: RegExp;
}

const table: [string, string, string, Opens | Fails][] = [
	[
		'truncated JSON',
		'qm_0000dea1_truncated',
		'{"storyName": "Cut", "maps": [',
		{ opens: false, reason: /^story\.json is not valid JSON: / }
	],
	[
		'a NaN literal',
		'qm_0000dea2_nan',
		'{"storyName": "Nan", "gameConfig": {"zoom": NaN}}',
		{ opens: false, reason: /^story\.json is not valid JSON: / }
	],
	[
		'a story.json holding null',
		'qm_0000dea5_null',
		'null',
		{ opens: false, reason: /^story\.json holds no story\.$/ }
	],
	[
		'conditionals 1,000 deep',
		'qm_0000dea3_deep',
		deepStory(1000),
		{
			opens: false,
			reason: /^The event "Boss fight" on map "Cave" nests conditionals more than 32 levels deep\.$/
		}
	],
	[
		'conditionals 10,000 deep',
		'qm_0000dea4_deeper',
		deepStory(10_000),
		{
			opens: false,
			reason: /^The event "Boss fight" on map "Cave" nests conditionals more than 32 levels deep\.$/
		}
	],
	[
		'maps that are an object',
		'qm_0000abc1_maps-object',
		story({ maps: { 'map-a': map('map-a') } }),
		{ opens: true, repaired: true, opensOn: /^first-map-rakjdawa$/ }
	],
	[
		'maps that are text',
		'qm_0000abc2_maps-text',
		story({ maps: 'map-a' }),
		{ opens: true, repaired: true, opensOn: /^first-map-rakjdawa$/ }
	],
	[
		'a player that is text',
		'qm_0000abc3_player-text',
		story({ player: 'hero' }),
		{ opens: true, repaired: true }
	],
	[
		'metadata that is a list (an old schema: migrated)',
		'qm_0000abc4_metadata-list',
		story({ metadata: [3] }),
		{ opens: true, repaired: false, migrated: true }
	],
	[
		'two maps with one id',
		'qm_0000abc5_twin-maps',
		story({ maps: [map('map-a'), map('map-a', { name: 'twin' })] }),
		{ opens: true, repaired: true }
	],
	[
		'two events and two actions with one id',
		'qm_0000abc6_twin-events',
		story({
			maps: [
				map('map-a', {
					initialActions: [wait('w'), wait('w')],
					storyEvents: [
						{ id: 'e', name: 'One', actions: [wait('x')] },
						{ id: 'e', name: 'Two', actions: [wait('x')] }
					]
				})
			]
		}),
		{ opens: true, repaired: true }
	],
	[
		// (A tall canvas too would only make the test slow: 4096 x 4096 pixels drawn in software.)
		'a game 100000 wide at zoom 1e400',
		'qm_0000abc7_huge-game',
		story({}).replace(
			'"storyName"',
			'"gameConfig":{"width":100000,"height":600,"zoom":1e400,"mode":"fit"},"storyName"'
		),
		{ opens: true, repaired: true }
	],
	[
		'a tile size of 1e400',
		'qm_0000abc8_huge-tiles',
		story({}).replace('"tileSize":16', '"tileSize":1e400'),
		{ opens: true, repaired: true }
	]
];

/** The map scene the running game shows, or null (none, or the crash dialog is open). */
const shownMap = (page: Page) =>
	page.evaluate(() => {
		if (document.querySelector('dialog#crashed-modal[open]')) return 'crashed';
		const game = (
			window as unknown as { game?: { scene?: { getScenes(a: boolean): { scene: { key: string } }[] } } }
		).game;
		const keys = game?.scene?.getScenes(true).map((s) => s.scene.key) ?? [];
		return keys.find((key) => key !== 'loading-scene' && key !== 'UIScene') ?? null;
	});

describe('hostile project folders in the workspace', () => {
	it.each(table)('%s', async (_case, folder, text, expected) => {
		const { page, errors } = await projects.newPage();
		await writeRootFile(page, `${folder}/story.json`, text);
		await page.goto(`${session.baseUrl}/editor/${folder}/play`);
		if (!expected.opens) {
			const failed = page.getByTestId('project-load-failed');
			await failed.getByRole('heading', { name: 'Failed to Load Project' }).waitFor();
			expect(await failed.getByTestId('project-load-error').textContent()).toBe(unreadable);
			expect(await failed.getByTestId('project-load-reason').textContent()).toMatch(expected.reason);
			expect(await readRootFile(page, `${folder}/story.json`)).toBe(text);
			expect(errors).toEqual([]);
			if (shots) await page.screenshot({ path: `${shots}/hostile-${folder}.png` });
			await page.close();
			return;
		}
		await page.locator('[data-testid="workspace-grid"][data-loaded="true"]').waitFor();
		const toast = page.getByText(/^story\.json needed repairs to open: /);
		if (expected.repaired) await toast.waitFor();
		else expect(await toast.count()).toBe(0);
		await page
			.getByTestId('workspace-game-area')
			.locator('#game canvas:not(#grid-overlay-canvas)')
			.first()
			.waitFor();
		// It plays: a map scene shows, and the crash dialog never opened.
		const playing = expect.poll(() => shownMap(page), { timeout: 20_000 });
		await playing.toMatch(expected.opensOn ?? /^map-a$/);
		await page.getByTestId('create-save').waitFor();
		expect(await shownMap(page)).toMatch(expected.opensOn ?? /^map-a$/);
		if (shots) await page.screenshot({ path: `${shots}/hostile-${folder}.png` });
		if (expected.migrated) {
			expect(await readRootFile(page, `${folder}/story.backup-schema-v0.json`)).toBe(text);
		} else {
			expect(await readRootFile(page, `${folder}/story.json`)).toBe(text);
			// A repaired story's file is copied aside before any edit can replace it.
			expect(await readRootFile(page, `${folder}/story.backup-schema-v3.json`)).toBe(
				expected.repaired ? text : null
			);
		}
		expect(errors).toEqual([]);
		await page.close();
	});

	it('draws a 4096 x 4096 game with at most 1920 x 1200 pixels in the editor, and says so', async () => {
		const { page, errors } = await projects.newPage();
		const folder = 'qm_0000abc9_huge-square';
		await writeRootFile(
			page,
			`${folder}/story.json`,
			story({ gameConfig: { width: 4096, height: 4096, zoom: 2, mode: 'fit' } })
		);
		await page.goto(`${session.baseUrl}/editor/${folder}`);
		await page
			.getByText(/^The game size 4096 × 4096 is drawn at 1517 × 1517: more pixels than 1920 × 1200 /)
			.waitFor();
		const canvas = page.getByTestId('workspace-game-area').locator('#game canvas:not(#grid-overlay-canvas)');
		await canvas.first().waitFor();
		await expect.poll(() => shownMap(page), { timeout: 20_000 }).toBe('map-a');
		const backing = await canvas.first().evaluate((element) => {
			const drawn = element as HTMLCanvasElement;
			return [drawn.width, drawn.height];
		});
		expect(backing).toEqual([1517, 1517]);
		if (shots) await page.screenshot({ path: `${shots}/hostile-huge-square.png` });
		expect(errors).toEqual([]);
		await page.close();
	});

	it('lists the projects whose story.json does not parse or is null as damaged on the hub, with why', async () => {
		const { page } = await projects.newPage();
		for (const [, folder, text] of table.filter(([, folder]) => /dea[125]|abc1/.test(folder)))
			await writeRootFile(page, `${folder}/story.json`, text);
		await page.goto(`${session.baseUrl}/editor`);
		const reasons: [string, RegExp][] = [
			['qm_0000dea1_truncated', /^story\.json is not valid JSON: /],
			['qm_0000dea2_nan', /^story\.json is not valid JSON: /],
			['qm_0000dea5_null', /^story\.json holds no story\.$/]
		];
		for (const [folder, reason] of reasons) {
			const card = page.locator(`[data-testid="damaged-project-card"][data-folder="${folder}"]`);
			await card.waitFor();
			expect(await card.getByTestId('damaged-project-reason').textContent()).toMatch(reason);
		}
		// A project that opens is listed as usual, not as damaged.
		expect(
			await page
				.locator('[data-testid="damaged-project-card"][data-folder="qm_0000abc1_maps-object"]')
				.count()
		).toBe(0);
		await page.locator('[data-testid="project-card"][data-folder="qm_0000abc1_maps-object"]').waitFor();
		if (shots) {
			await page.locator('[data-testid="damaged-project-card"]').last().scrollIntoViewIfNeeded();
			await page.screenshot({ path: `${shots}/hostile-hub.png` });
		}
		await page.close();
	});
});

describe('a trusted plug-in that never finishes loading', () => {
	it('is asked about again on the next open, and refusing it opens the project', async () => {
		const folder = 'qm_0000f111_looping-plugin';
		const text = story({ storyName: 'Looping' });
		const first = await projects.newPage();
		await writeRootFile(first.page, `${folder}/story.json`, text);
		await writeRootFile(
			first.page,
			`${folder}/plugins/loop.qm-maker.js`,
			'while (true) {}\nexport default {};'
		);
		await first.page.goto(`${session.baseUrl}/editor/${folder}/settings`);
		const trust = first.page
			.getByTestId('plugin-trust-prompt')
			.getByRole('button', { name: 'Trust and load' });
		await trust.waitFor();
		// Clicked from inside the page a moment later: the page hangs right after, and a click
		// from outside would wait for it.
		await trust.evaluate((button: HTMLElement) => void setTimeout(() => button.click(), 50));
		// The module's top level never returns: the page stops answering for good.
		await expect
			.poll(() =>
				Promise.race([
					first.page.evaluate(() => 'answers'),
					new Promise((r) => setTimeout(() => r('hung'), 500))
				])
			)
			.toBe('hung');
		await first.page.close({ runBeforeUnload: false });

		const { page, errors } = await projects.newPage();
		await page.goto(`${session.baseUrl}/editor/${folder}/settings`);
		const again = page.getByTestId('plugin-trust-prompt');
		await again.getByTestId('plugin-trust-unfinished').waitFor();
		expect(await again.getByTestId('plugin-trust-unfinished').textContent()).toContain(
			'loading loop.qm-maker.js did not finish'
		);
		if (shots) await page.screenshot({ path: `${shots}/hostile-plugin-prompt.png` });
		await again.getByRole('button', { name: "Don't load" }).click();
		await page.locator('[data-testid="workspace-grid"][data-loaded="true"]').waitFor();
		await page.getByTestId('project-page-nav').waitFor();
		expect(await page.evaluate(() => 'answers')).toBe('answers');
		expect(await readRootFile(page, `${folder}/story.json`)).toBe(text);
		expect(errors).toEqual([]);
		await page.close();
	});
});
