/**
 * The asset pack maker on the real host, whose workspace is the folder "asset-pack-maker" in the
 * program's data. From the hub's "Make an asset pack", a pack is made with the create dialogs and
 * the NPC editor (a rock, an animated walker, a sand autotile) and described; it is stored there and
 * is still there after the maker was left and after the window was closed; "Save pack" asks the
 * native save dialog, which the test answers with a path outside the home folder, and the pack is
 * written there; a new project then takes that file through "Import pack", and the walker walks in
 * its play-test.
 */
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key, Origin, type WebDriver, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
	expectRoadPack,
	roadDetails,
	rockPng,
	sandSourcePng,
	slotLabels,
	walkRows,
	walkSheetPng
} from '../../frontend/e2e/maker-road';
import {
	clickWhenStill,
	inPage,
	loadPage,
	startHarness,
	waitFor,
	waitForBridge,
	type Harness,
	type HostSession
} from './harness';
import { answerSaveDialog, cancelDialog } from './native-dialogs';
import { findStoryStoreSource } from '../../frontend/e2e/app-stores';

let harness: Harness;
let host: HostSession;
let sources: string;
let savedPack: string;
/** The new project's folder. */
let projectFolder: string;

const shots = process.env.QM_SCREENSHOTS;
async function shot(name: string) {
	if (shots) writeFileSync(join(shots, name), Buffer.from(await host.driver.takeScreenshot(), 'base64'));
}

beforeAll(async () => {
	harness = await startHarness();
	sources = join(harness.folders.home, 'Pictures');
	mkdirSync(sources);
	host = await harness.start();
	await waitForBridge(host.driver);
});
afterAll(async () => {
	await host?.quit();
	await harness?.close();
});

const workspace = (...parts: string[]) =>
	join(harness.appLocalData(), 'asset-pack-maker', 'qm-asset-pack-maker', ...parts);
const workspaceManifest = () =>
	existsSync(workspace('pack.json')) ? JSON.parse(readFileSync(workspace('pack.json'), 'utf8')) : null;

const page = <T>(body: string, ...args: unknown[]) => inPage<T>(host.driver, body, ...args);
const toasts = () =>
	page<string[]>(
		`return [...document.querySelectorAll('[data-testid="toast-host"] [role="alert"] p')].map((p) => p.textContent.trim());`
	);
const waitForToast = (text: string) =>
	waitFor(`the toast "${text}"`, async () => ((await toasts()).includes(text) ? true : undefined), 30_000);

/** The first element the XPath finds, once there is one. */
const element = (xpath: string, ms = 30_000): Promise<WebElement> =>
	waitFor(xpath, async () => (await host.driver.findElements(By.xpath(xpath)))[0], ms);
const button = (text: string, within = '') => element(`${within}//button[normalize-space()='${text}']`);
/** The control a caption names, inside `within` when given. */
const field = (label: string, within = '') =>
	element(`//*[@id = ${within}//label[normalize-space()='${label}']/@for]`);

/** Replaces a field's text and leaves it, which reports the change. */
async function fill(label: string, text: string, within = '') {
	const input = await field(label, within);
	await inPage(host.driver, `args[0].select();`, input);
	await input.sendKeys(Key.BACK_SPACE, text, Key.TAB);
}

/** The hub's "Make an asset pack", then the pack's details page. */
async function openMakerFromHub(driver: WebDriver) {
	await loadPage(driver, 'qm://localhost/');
	await (await element("//a[contains(., 'Make an asset pack')]")).click();
	await field('Pack name');
	expect(await driver.getCurrentUrl()).toBe('qm://localhost/asset-pack-maker/asset-pack-settings');
}

const inOpenDialog = (label: string) => `//dialog[@aria-label='${label}'][@open]`;
const navButton = (label: string) =>
	element(`//nav[@aria-label='Asset pack maker']//button[.//span[normalize-space()='${label}']]`);
const at = (point: { x: number; y: number }) => ({
	x: Math.round(point.x),
	y: Math.round(point.y),
	origin: Origin.VIEWPORT
});

/** Chooses a file for the file field inside `scope`, as the file chooser would. */
async function chooseFile(scope: string, name: string, bytes: Uint8Array) {
	const path = join(sources, name);
	writeFileSync(path, bytes);
	await (await element(`${scope}//input[@type='file']`)).sendKeys(path);
}

/**
 * Builds the road's pack in the maker through its create dialogs: the rock from a file dropped on
 * the Images list ("Create image"), the walker from a four-row sheet ("Create NPC", a run per row,
 * then its movement animations chosen in the NPC editor) and the sand from a Wang source ("Create
 * autotile"); then the pack's details.
 */
async function buildRoadPack() {
	const driver = host.driver;
	await (await navButton('Images')).click();
	await button('Create image');
	await page(
		`const transfer = new DataTransfer();
		transfer.items.add(new File([new Uint8Array(args[0])], 'rock.png', { type: 'image/png' }));
		const area = document.querySelector('[data-testid=maker-drop-area]');
		for (const type of ['dragenter', 'dragover', 'drop'])
			area.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));`,
		Array.from(rockPng)
	);
	const imageDialog = inOpenDialog('Create image');
	await element(`${imageDialog}//img[@alt='Uploaded file']`);
	await fill('Image name', 'Rock', imageDialog);
	await shot('host-maker-image.png');
	await clickWhenStill(driver, await button('Create image', imageDialog));
	await waitFor("the rock's page", async () =>
		/\/asset-pack-maker\/images\/image-[0-9a-f]{8}$/.test(await driver.getCurrentUrl()) ? true : undefined
	);

	await (await navButton('NPCs')).click();
	await (await button('Create NPC')).click();
	const npcDialog = inOpenDialog('Create NPC');
	await fill('NPC name', 'Walker', npcDialog);
	await chooseFile(npcDialog, 'walker sheet.png', walkSheetPng);
	await button('Replace asset', npcDialog);
	await clickWhenStill(driver, await element(`${npcDialog}//button[contains(., 'Define animations')]`));
	const define = inOpenDialog('Define NPC animations');
	const rows = `${define}//*[@data-testid='animation-draft-row']`;
	// 64 px of sheet shown at scale 2: 32 px cells. One run per row, dragged across its four frames
	// (the dialog grows with its table of runs, so the grid is measured again for each).
	const gridBox = () =>
		waitFor(
			'the frame grid',
			async () => {
				const box = await page<{ x: number; y: number; width: number } | null>(
					`const box = document.querySelector('dialog[open] [data-testid="frame-grid"]')?.getBoundingClientRect();
				return box ? { x: box.left, y: box.top, width: box.width } : null;`
				);
				return box?.width === 128 ? box : undefined;
			},
			30_000
		);
	for (const [row, direction] of walkRows.entries()) {
		const grid = await gridBox();
		const y = grid.y + row * 32 + 16;
		await driver
			.actions({ async: true })
			.move(at({ x: grid.x + 16, y }))
			.press()
			.move({ ...at({ x: grid.x + 64, y }), duration: 100 })
			.move({ ...at({ x: grid.x + 3 * 32 + 16, y }), duration: 100 })
			.release()
			.perform();
		const name = await element(`(${rows})[${row + 1}]//input[@aria-label='Name']`);
		await inPage(driver, `args[0].select();`, name);
		await name.sendKeys(Key.BACK_SPACE, `walker_${direction}`, Key.TAB);
	}
	await shot('host-maker-define.png');
	await clickWhenStill(driver, await button('Create NPC', define));
	await waitFor("the walker's page", async () =>
		/\/asset-pack-maker\/npcs\/npc-[0-9a-f]{8}$/.test(await driver.getCurrentUrl()) ? true : undefined
	);
	const editor = "//*[@data-testid='npc-editor']";
	for (const direction of walkRows) {
		const select = await field(slotLabels[direction], editor);
		await (await select.findElement(By.xpath(`.//option[normalize-space()='walker_${direction}']`))).click();
	}
	await shot('host-maker-npc.png');

	await (await navButton('Autotiles')).click();
	await (await button('Create autotile')).click();
	const autotileDialog = inOpenDialog('Create autotile');
	await chooseFile(autotileDialog, 'sand.png', sandSourcePng);
	await element(`${autotileDialog}//img[@alt='Auto tileset preview']`);
	await fill('Autotile name', 'Sand', autotileDialog);
	await shot('host-maker-autotile.png');
	await clickWhenStill(driver, await button('Create autotile', autotileDialog));
	await waitFor("the sand's page", async () =>
		/\/asset-pack-maker\/autotiles\/autotile-[0-9a-f]{8}$/.test(await driver.getCurrentUrl())
			? true
			: undefined
	);

	await (await navButton('Asset pack')).click();
	await fill('Pack name', roadDetails.name);
	await fill('Description', roadDetails.description);
	await fill('Author', roadDetails.author);
	await fill('License', roadDetails.license);
}

// Each test goes on from where the one before left the program (the pack built, saved, imported):
// a second try of one would repeat its steps on what its failed try left (a second rock in the
// pack), so none is tried again.
describe('the asset pack maker on the real host', { retry: 0 }, () => {
	it('keeps the pack being made in the program data, when left and when the window is closed', async () => {
		await openMakerFromHub(host.driver);
		await waitFor('the empty pack.json', () => (workspaceManifest()?.name === '' ? true : undefined));
		await buildRoadPack();
		await waitFor('the details in pack.json', () =>
			workspaceManifest()?.license === roadDetails.license ? true : undefined
		);
		const stored = workspaceManifest();
		expect(stored).toMatchObject(roadDetails);
		expect(stored.assets.images).toEqual([expect.objectContaining({ name: 'Rock' })]);
		expect(readFileSync(workspace('assets', stored.assets.images[0].url))).toEqual(Buffer.from(rockPng));
		expect(stored.assets.npcs.map((npc: { name: string }) => npc.name)).toEqual(['Walker']);
		expect(stored.assets.autotiles.map((autotile: { name: string }) => autotile.name)).toEqual(['Sand']);
		// The strips cut from the sheet and the generated autotile sheet are files there too.
		const references: string[] = [
			...stored.assets.animations.map((animation: { url: string }) => animation.url),
			stored.assets.autotiles[0].terrainSrc,
			stored.assets.autotiles[0].autoTilesetSrc
		];
		expect(references.map((reference) => reference.split('/')[0])).toEqual([
			'anim',
			'anim',
			'anim',
			'anim',
			'asset',
			'autotile'
		]);
		for (const reference of references)
			expect(existsSync(workspace('assets', reference)), reference).toBe(true);

		// Left at once for the hub, inside the program, and opened again: a change made just before is kept.
		await fill('Description', 'Changed just before leaving.');
		await (await element("//a[contains(., 'Back to Projects')]")).click();
		await element("//a[contains(., 'Make an asset pack')]");
		await (await element("//a[contains(., 'Make an asset pack')]")).click();
		await waitFor('the last change', async () =>
			(await (await field('Description')).getAttribute('value')) === 'Changed just before leaving.'
				? true
				: undefined
		);
		// A change, then the window is closed at once: the program writes it before it ends.
		await fill('Description', roadDetails.description);
		await host.driver.close().catch(() => undefined);
		await waitFor('the program to end', async () => host.exitCode(), 15_000);
		expect(host.exitCode()).toBe(0);
		expect(workspaceManifest().description).toBe(roadDetails.description);

		// Started again: the hub's link opens the same pack.
		host.stopDriver();
		host = await harness.start();
		await waitForBridge(host.driver);
		await openMakerFromHub(host.driver);
		await waitFor('the stored name', async () =>
			(await (await field('Pack name')).getAttribute('value')) === roadDetails.name ? true : undefined
		);
		expect(await (await field('Author')).getAttribute('value')).toBe(roadDetails.author);
		await (await element("//nav//button[contains(., 'Images')]")).click();
		const card = await element("//ul[@aria-label='Assets']//button[contains(., 'Rock')]");
		await waitFor('the thumbnail', async () =>
			(await inPage<number>(host.driver, `return args[0].querySelector('img')?.naturalWidth ?? 0;`, card)) > 0
				? true
				: undefined
		);
		await shot('host-maker-images.png');
	});

	it('"Save pack" writes the .qmpack where the native save dialog was answered; a cancel says nothing', async () => {
		await (await element("//nav//button[contains(., 'Asset pack')]")).click();
		const savePack = async () => {
			await (await button('Save pack')).click();
			await (await button('Save pack', "//dialog[@aria-label='Save asset pack']")).click();
		};
		// Cancelled: nothing is said, and "Save pack" can be used again.
		await savePack();
		await cancelDialog(harness, 'Save asset pack');
		await waitFor('"Save pack" usable again', async () =>
			(await (await button('Save pack')).isEnabled()) ? true : undefined
		);
		expect(await toasts()).toEqual([]);

		await savePack();
		// Outside the home folder and the program's data: the dialog's answer may be written once.
		const outside = join(harness.folders.root, 'saved');
		mkdirSync(outside);
		savedPack = join(outside, 'Road Pack.qmpack');
		await answerSaveDialog(harness, 'Save asset pack', savedPack);
		await waitForToast('Pack exported.');
		await shot('host-maker-saved.png');
		expect(readdirSync(outside)).toEqual(['Road Pack.qmpack']);
		const saved = await expectRoadPack(new Uint8Array(readFileSync(savedPack)));
		expect(saved.manifest.assets.images.map((image) => image.name)).toEqual(['Rock']);
	});

	it('a new project imports the saved pack through "Import pack": the rock, the walker and the sand', async () => {
		const driver = host.driver;
		await loadPage(driver, 'qm://localhost/');
		await (await button('+ New project')).click();
		const newProject = "//dialog[@aria-label='New project']";
		const name = await element(`${newProject}//input[@placeholder='Project name']`);
		await name.sendKeys('Road Story');
		await (await button('Create Project', newProject)).click();
		const url = await waitFor(
			'the new project',
			async () => {
				const now = await driver.getCurrentUrl();
				return /\/editor\/qm_[0-9a-f]{8}_road-story\/maps(\/|$)/.test(now) ? now : undefined;
			},
			30_000
		);
		const folder = decodeURIComponent(new URL(url).pathname.split('/')[2]);
		projectFolder = folder;
		await loadPage(driver, `qm://localhost/editor/${folder}/settings`);
		// The button is enabled once the project's story has loaded; a click before that does nothing.
		await (await element("//button[normalize-space()='Import pack'][not(@disabled)]")).click();
		const dialog = "//dialog[@data-testid='import-asset-pack-dialog'][@open]";
		await (await element(`${dialog}//input[@type='file']`)).sendKeys(savedPack);
		await waitFor('the pack in the dialog', async () =>
			(await page<string | null>(
				`return document.querySelector('dialog[data-testid="import-asset-pack-dialog"][open] [data-testid="pack-title"]')?.textContent.trim() ?? null;`
			)) === roadDetails.name
				? true
				: undefined
		);
		await shot('host-maker-import-pack.png');
		// The walker's strips come with it: the rock, the walker and the sand are offered.
		await (await button('Add all (3)', dialog)).click();
		await (await button('Add all', "//dialog[@aria-label='Add all assets'][@open]")).click();
		await waitForToast('Imported 3 assets.');

		const projectFile = (...parts: string[]) => join(harness.appLocalData(), 'projects', folder, ...parts);
		type Story = {
			images: { name: string; url: string }[];
			animations: { id: string; url: string; hidden?: boolean }[];
			characters: { name: string; animationSet: Record<string, string> }[];
			terrains: { name: string; terrainSrc: string; autoTilesetSrc: string }[];
		};
		const story = await waitFor('the pack in story.json', () => {
			const read = JSON.parse(readFileSync(projectFile('story.json'), 'utf8')) as Partial<Story>;
			return read.characters?.some((npc) => npc.name === 'Walker') ? (read as Story) : undefined;
		});
		const rock = story.images.find((image) => image.name === 'Rock')!;
		expect(readFileSync(projectFile('assets', rock.url))).toEqual(Buffer.from(rockPng));
		const walker = story.characters.find((npc) => npc.name === 'Walker')!;
		for (const row of walkRows) {
			const strip = story.animations.find((animation) => animation.id === walker.animationSet[row]);
			expect(strip, `the "${row}" strip`).toMatchObject({ hidden: true });
			expect(existsSync(projectFile('assets', strip!.url))).toBe(true);
		}
		const sand = story.terrains.find((autotile) => autotile.name === 'Sand')!;
		expect(existsSync(projectFile('assets', sand.terrainSrc))).toBe(true);
		expect(existsSync(projectFile('assets', sand.autoTilesetSrc))).toBe(true);
		await shot('host-maker-imported.png');
		await (await button('Close', dialog)).click();
		await waitFor('the import dialog to close', async () =>
			(await page<boolean>(`return document.querySelectorAll('dialog[open]').length === 0;`))
				? true
				: undefined
		);
	});

	it('the imported walker, spawned by the start list, walks in the play-test with its own strips', async () => {
		const driver = host.driver;
		expect(await page<boolean>(`return (${findStoryStoreSource})('Road Story');`)).toBe(true);
		const walker = await page<string>(
			`const store = window.__qmStoryStore;
			let story;
			store.subscribe((value) => (story = value))();
			const walker = story.characters.find((npc) => npc.name === 'Walker');
			story.maps[0].initialActions = [
				{ id: 'spawn', name: 'Spawn NPC', type: 'spawnNPCAction', characterId: walker.id,
				  inGameCharacterId: 'w1', position: { x: -60, y: 40 }, faceDirection: 'down' },
				{ id: 'walk', name: 'Move NPC', type: 'moveNpcAction', inGameCharacterId: 'w1',
				  position: { x: 60, y: 40 }, instant: false, waitForCompletion: true }
			];
			store.set(story);
			return walker.id;`
		);
		const storyFile = join(harness.appLocalData(), 'projects', projectFolder, 'story.json');
		await waitFor('the start list on disk', () =>
			JSON.parse(readFileSync(storyFile, 'utf8')).maps[0].initialActions?.length === 2 ? true : undefined
		);
		await (await element("//button[@role='tab'][contains(., 'Play')]")).click();

		const inGame = () =>
			page<{ x: number; texture: string } | null>(
				`const scene = window.game?.scene.getScenes(true).find((entry) => entry.player);
				const npc = scene?.NPCs?.find((entry) => entry.inGameCharacterId === 'w1');
				return npc ? { x: Math.round(npc.x), texture: npc.texture?.key ?? '' } : null;`
			);
		const seen = new Set<string>();
		await waitFor(
			'the walker at the end of its walk',
			async () => {
				const now = await inGame();
				if (typeof now?.texture === 'string') seen.add(now.texture);
				return now?.x === 60 ? true : undefined;
			},
			30_000
		);
		// In sight of the player (who starts at 0, 0 on this empty map), it walked with the pack's strips (a texture of one of its animations), not the fallback art.
		const story = JSON.parse(readFileSync(storyFile, 'utf8'));
		const strips: string[] = Object.values(
			story.characters.find((npc: { id: string }) => npc.id === walker).animationSet
		);
		expect([...seen].some((key) => strips.some((id) => id !== '' && key.includes(id)))).toBe(true);
		await shot('host-maker-walker-played.png');
		expect(await driver.getCurrentUrl()).toMatch(/\/play$/);
	});
});
