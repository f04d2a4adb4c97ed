/**
 * Project plug-ins in the built editor on the browser storage back-end: the directory picker is
 * answered with the origin-private folder "projects", where each test writes its project and its
 * plugins folder directly.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, writeRootFile } from './projects-folder';

let session: E2eSession;
const shots = process.env.QM_SCREENSHOTS;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

/** One context whose projects folder is chosen once; every test opens pages of its own in it. */
let projects: ReturnType<typeof projectsFolderPages>;

function listDir(page: Page, path: string): Promise<string[]> {
	return page.evaluate(async (segments) => {
		let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		for (const part of segments) dir = await dir.getDirectoryHandle(part);
		const names: string[] = [];
		for await (const name of (dir as unknown as { keys(): AsyncIterable<string> }).keys()) names.push(name);
		return names.sort();
	}, path.split('/'));
}

function readFile(page: Page, path: string): Promise<string> {
	return page.evaluate(async (segments) => {
		let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
		return (await (await dir.getFileHandle(segments[segments.length - 1])).getFile()).text();
	}, path.split('/'));
}

function removeFile(page: Page, path: string): Promise<void> {
	return page.evaluate(async (segments) => {
		let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
		for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
		await dir.removeEntry(segments[segments.length - 1]);
	}, path.split('/'));
}

const story = (id: string, initialActions: object[] = []) =>
	JSON.stringify({
		storyName: 'Plugin Story',
		metadata: { storyId: id },
		maps: [{ id: 'map-one', name: 'One', width: 10, height: 10, terrainLayers: [], initialActions }],
		player: { startingMap: 'map-one' }
	});

/** A plug-in module whose one action puts a greeting on the page. */
const greeter = (version: string) => `
export default {
	name: 'Greeter',
	version: '${version}',
	description: 'Says hello on the page.',
	actions: [
		{
			name: 'Say: Hello',
			description: 'Greets someone.',
			parameterDefs: {
				who: { type: 'string', label: 'Who', description: 'The one greeted', defaultValue: 'world' },
				loud: { type: 'boolean', label: 'Loud', defaultValue: false },
				mood: {
					type: 'string-enum',
					label: 'Mood',
					defaultValue: 'calm',
					options: [{ label: 'Calm', value: 'calm' }, { label: 'Cheerful', value: 'cheerful' }]
				}
			},
			execute(params, context) {
				const line = document.createElement('p');
				line.dataset.testid = 'plugin-greeting';
				line.style.cssText = 'position: fixed; top: 60px; right: 20px; color: white; font-size: 24px; z-index: 10';
				line.textContent = 'Hello, ' + params.who + '!';
				document.body.append(line);
				context.endAction();
			}
		}
	]
};`;

const simple = (name: string) => `export default { name: '${name}', version: 1, actions: [] };`;

let count = 0;
async function writeProject(page: Page, modules: Record<string, string>, initialActions: object[] = []) {
	count += 1;
	const id = `0000be${String(count).padStart(2, '0')}`;
	const folder = `qm_${id}_plugin-story`;
	await writeRootFile(page, `${folder}/story.json`, story(id, initialActions));
	for (const [name, source] of Object.entries(modules))
		await writeRootFile(page, `${folder}/plugins/${name}`, source);
	return folder;
}

const prompt = (page: Page) => page.getByRole('dialog', { name: "Load this project's plugins?" });
const nav = (page: Page) => page.getByTestId('plugin-nav-section');
const rows = (page: Page) => nav(page).getByTestId('plugin-row');
/** The listed plug-ins' names, sorted: the order is the folder's listing order, which the browser picks. */
const rowNames = (page: Page) =>
	rows(page).evaluateAll((buttons) =>
		buttons.map((button) => button.querySelector('span.truncate')!.textContent!.trim()).sort()
	);
const promptFiles = (page: Page) =>
	prompt(page).getByRole('list', { name: 'Plugin files' }).locator('li').allTextContents();

/** Waits for the project to open with its plug-in load finished (the section has its answer). */
async function settled(page: Page) {
	await page.locator('[data-testid="workspace-grid"][data-loaded="true"]').waitFor();
	await expect.poll(() => page.evaluate(() => document.readyState)).toBe('complete');
}

describe("loading a project's plug-ins", () => {
	it('asks once before any module runs, loads only valid modules, and asks again when one changes', async () => {
		const { page, logs, errors } = await projects.newPage();
		const folder = await writeProject(page, {
			'greeter.qm-maker.js': greeter('1.0'),
			'no-actions.qm-maker.js': `export default { name: 'Hollow', version: 1 };`,
			'throws.qm-maker.js': `throw new Error('broken on import');`,
			'count.qm-maker.js': `export default { name: 'Counted', version: 1, actions: 1 };`,
			'other.js': `window.__otherRan = true; export default { name: 'Other', actions: [] };`
		});
		const pluginsPage = `${session.baseUrl}/editor/${folder}/plugins`;
		await page.goto(pluginsPage);

		// The question names every module file, and only those.
		await prompt(page).waitFor();
		expect((await promptFiles(page)).sort()).toEqual([
			'count.qm-maker.js',
			'greeter.qm-maker.js',
			'no-actions.qm-maker.js',
			'throws.qm-maker.js'
		]);
		if (shots) await page.screenshot({ path: `${shots}/plugin-trust-prompt.png` });
		await prompt(page).getByRole('button', { name: "Don't load" }).click();

		// Nothing runs; the project is open all the same.
		await expect
			.poll(() => nav(page).getByTestId('withheld-plugins').textContent())
			.toContain('greeter.qm-maker.js');
		await settled(page);
		expect(await nav(page).getByText('No plugins installed').isVisible()).toBe(true);
		expect(await page.getByText('Select a plugin to view its actions').isVisible()).toBe(true);
		expect(logs.filter((line) => line.includes('registered with'))).toEqual([]);

		// Opened again: the answer holds, no question.
		await page.reload();
		await nav(page).getByTestId('withheld-plugins').waitFor();
		expect(await prompt(page).isVisible()).toBe(false);

		// The plug-in changes: only it is asked about again.
		await writeRootFile(page, `${folder}/plugins/greeter.qm-maker.js`, greeter('1.1'));
		await page.reload();
		await prompt(page).waitFor();
		expect(await promptFiles(page)).toEqual(['greeter.qm-maker.js']);
		await prompt(page).getByRole('button', { name: 'Trust and load' }).click();
		await expect.poll(() => rowNames(page)).toEqual(['Greeter']);
		expect(await nav(page).getByTestId('plugin-count').textContent()).toBe('1');

		// "Reload" puts the declined modules to the user again; trusted, the broken ones are skipped.
		logs.length = 0;
		await nav(page).getByRole('button', { name: 'Reload' }).click();
		await prompt(page).waitFor();
		expect((await promptFiles(page)).sort()).toEqual([
			'count.qm-maker.js',
			'no-actions.qm-maker.js',
			'throws.qm-maker.js'
		]);
		await prompt(page).getByRole('button', { name: 'Trust and load' }).click();
		await expect
			.poll(() => logs.find((line) => line.startsWith('Loaded ')))
			.toBe(`Loaded 1 plugin(s) from project "${folder}".`);
		expect(await rowNames(page)).toEqual(['Greeter']);
		expect(logs).toContain(
			'Plugin file "no-actions.qm-maker.js" did not produce a valid Plugin. Ensure it exports a default plugin definition.'
		);
		expect(logs.some((line) => line.startsWith('Failed to execute plugin "throws.qm-maker.js":'))).toBe(true);
		expect(logs).toContain('Plugin file "count.qm-maker.js" was skipped: its "actions" is not a list.');
		expect(
			await page.evaluate(() => (window as unknown as { __otherRan?: boolean }).__otherRan)
		).toBeUndefined();
		expect(await nav(page).getByTestId('withheld-plugins').count()).toBe(0);

		// The page shows the plug-in: its version, actions and parameters.
		const details = page.getByTestId('plugin-details');
		await expect.poll(() => details.getByRole('heading', { level: 2 }).textContent()).toBe('Greeter');
		expect(await details.textContent()).toContain('v1.1');
		expect(await details.textContent()).toContain('Says hello on the page.');
		expect(await details.getByRole('heading', { name: 'Actions (1)' }).isVisible()).toBe(true);
		const params = details.getByTestId('plugin-parameter');
		expect(await params.locator('code').first().allTextContents()).toEqual(['who']);
		expect((await params.nth(0).textContent())?.replace(/\s+/g, ' ')).toContain('Default: "world"');
		expect((await params.nth(1).textContent())?.replace(/\s+/g, ' ')).toContain('Default: false');
		expect(await params.nth(2).locator('.badge').allTextContents()).toEqual(['Enum', 'Calm', 'Cheerful']);
		if (shots) await page.screenshot({ path: `${shots}/plugin-page.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);

	it('"Reload" after a file was deleted moves the selection; the add dialog writes only plug-in files', async () => {
		const { page, errors } = await projects.newPage();
		const folder = await writeProject(page, {
			'alpha.qm-maker.js': simple('Alpha'),
			'beta.qm-maker.js': simple('Beta')
		});
		await page.goto(`${session.baseUrl}/editor/${folder}/plugins`);
		await prompt(page).getByRole('button', { name: 'Trust and load' }).click();
		await expect.poll(() => rowNames(page)).toEqual(['Alpha', 'Beta']);

		await rows(page).filter({ hasText: 'Beta' }).click();
		const heading = page.getByTestId('plugin-details').getByRole('heading', { level: 2 });
		await expect.poll(() => heading.textContent()).toBe('Beta');
		expect(await rows(page).filter({ hasText: 'Beta' }).getAttribute('data-selected')).toBe('true');

		await removeFile(page, `${folder}/plugins/beta.qm-maker.js`);
		await nav(page).getByRole('button', { name: 'Reload' }).click();
		await expect.poll(() => rowNames(page)).toEqual(['Alpha']);
		await expect.poll(() => heading.textContent()).toBe('Alpha');
		expect(await prompt(page).isVisible()).toBe(false);

		// A file pasted while the dialog is closed goes nowhere.
		const paste = (name: string) =>
			page.evaluate((fileName) => {
				const transfer = new DataTransfer();
				transfer.items.add(new File([`export default { name: 'Pasted', actions: [] };`], fileName));
				document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true }));
			}, name);
		await paste('pasted.qm-maker.js');

		const drop = (name: string, source: string) =>
			page.evaluate(
				([fileName, text]) => {
					const transfer = new DataTransfer();
					transfer.items.add(new File([text], fileName, { type: 'application/javascript' }));
					const zone = document.querySelector('dialog[open] [data-testid="file-drop-zone"]')!;
					zone.dispatchEvent(
						new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true })
					);
				},
				[name, source] as const
			);
		await nav(page).getByRole('button', { name: '+ Add plugin' }).click();
		const dialog = page.getByRole('dialog', { name: 'Add Plugin' });
		await dialog.getByText('Drop or paste plugin file').waitFor();
		await drop('x.js', simple('Wrong'));
		await expect
			.poll(() => dialog.getByRole('alert').textContent())
			.toBe('Plugin files must have the .qm-maker.js extension');
		expect(await listDir(page, `${folder}/plugins`)).toEqual(['alpha.qm-maker.js']);
		if (shots) await page.screenshot({ path: `${shots}/plugin-add-error.png` });

		await drop('x.qm-maker.js', simple('Extra'));
		await expect.poll(() => dialog.isVisible()).toBe(false);
		expect(await listDir(page, `${folder}/plugins`)).toEqual(['alpha.qm-maker.js', 'x.qm-maker.js']);
		// The file the user added is trusted: it loads without a question.
		await expect.poll(() => rowNames(page)).toEqual(['Alpha', 'Extra']);
		expect(await prompt(page).isVisible()).toBe(false);
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);
});

describe('a plug-in action in a game', () => {
	it('plays in play-test with the parameters stored in the story', async () => {
		const { page, errors } = await projects.newPage();
		const folder = await writeProject(page, { 'greeter.qm-maker.js': greeter('2.0') }, [
			{
				id: 'greet',
				type: 'plugin:greeter:say-hello',
				pluginParams: { who: 'the story', loud: false, mood: 'calm' }
			}
		]);
		await page.goto(`${session.baseUrl}/editor/${folder}/play`);
		// The game waits for the answer, so its start list finds the action.
		await prompt(page).getByRole('button', { name: 'Trust and load' }).click();
		const greeting = page.getByTestId('plugin-greeting');
		await expect.poll(() => greeting.textContent(), { timeout: 60_000 }).toBe('Hello, the story!');
		await page.getByTestId('workspace-game-area').locator('#game canvas').first().waitFor();
		if (shots) await page.screenshot({ path: `${shots}/plugin-play.png` });
		expect(await greeting.count()).toBe(1);
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);
});

describe('a plug-in action added through the picker', () => {
	it('is added with its defaults and plays in play-test', async () => {
		const { page, errors } = await projects.newPage();
		const folder = await writeProject(page, { 'greeter.qm-maker.js': greeter('3.0') });
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-one`);
		await prompt(page).getByRole('button', { name: 'Trust and load' }).click();
		await page.getByTestId('map-editor-side-panel').waitFor();
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.getByTestId('add-action-buttons').last().getByRole('button', { name: '+ Action...' }).click();
		const picker = page.getByRole('dialog', { name: 'Add game action' });
		await picker.getByRole('button', { name: 'Plugins', exact: true }).click();
		const card = picker.locator('[data-action-type="plugin:greeter:say-hello"]');
		expect(await card.textContent()).toContain('Say: Hello');
		if (shots) await page.screenshot({ path: `${shots}/plugin-picker.png` });
		await card.click();
		await page.waitForURL(/\/maps\/map-one\/[a-z0-9]+\?bc=start$/);
		const id = new URL(page.url()).pathname.split('/').at(-1)!;
		const startList = async () =>
			JSON.parse(await readFile(page, `${folder}/story.json`)).maps[0].initialActions;
		await expect.poll(async () => (await startList()).length).toBe(1);
		expect((await startList())[0]).toMatchObject({
			id,
			type: 'plugin:greeter:say-hello',
			pluginName: 'Greeter',
			actionName: 'Say: Hello',
			pluginParams: { who: 'world', loud: false, mood: 'calm' }
		});

		await page.getByRole('tab', { name: 'Play' }).click();
		const greeting = page.getByTestId('plugin-greeting');
		await expect.poll(() => greeting.textContent(), { timeout: 60_000 }).toBe('Hello, world!');
		if (shots) await page.screenshot({ path: `${shots}/plugin-picker-play.png` });
		expect(errors).toEqual([]);
		await page.close();
	}, 180_000);
});
