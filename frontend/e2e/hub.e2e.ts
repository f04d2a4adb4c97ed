/**
 * The project hub in Chromium on the browser storage back-end. The directory picker is answered
 * with a sub-folder "projects" of the origin-private file system; the maker's site is a local
 * stand-in under /site of the test server, named through the public values of `_app/env.js`.
 */
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;
let news: { status: number; body: unknown } = { status: 200, body: { entries: [] } };
let newsRequests = 0;
/** The public values `_app/env.js` gives the page; the site address points at the stand-in. */
let pageEnv: () => Record<string, string> = () => ({ PUBLIC_SITE_URL: session.baseUrl + '/site' });
const shots = process.env.QM_SCREENSHOTS;

async function handle(req: IncomingMessage, res: ServerResponse): Promise<boolean> {
	const url = new URL(req.url ?? '/', 'http://127.0.0.1');
	if (url.pathname === '/_app/env.js') {
		res.writeHead(200, { 'content-type': 'text/javascript' });
		res.end('export const env=' + JSON.stringify(pageEnv()));
		return true;
	}
	if (url.pathname === '/site/news-entries') {
		newsRequests++;
		res.writeHead(news.status, { 'content-type': 'application/json' });
		res.end(JSON.stringify(news.body));
		return true;
	}
	return false;
}

beforeAll(async () => {
	session = await startSession(undefined, handle);
});
afterAll(async () => {
	await session?.close();
});
beforeEach(() => {
	pageEnv = () => ({ PUBLIC_SITE_URL: session.baseUrl + '/site' });
	news = { status: 200, body: { entries: [] } };
	newsRequests = 0;
});

const pickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const opfs = await navigator.storage.getDirectory();
		return opfs.getDirectoryHandle('projects', { create: true });
	};
};

const bridgeScript = () => {
	Object.assign(window, {
		__QM_SHELL__: {
			invoke: async (command: string) => {
				if (command === 'plugin:app|version') return '0.25.0';
				throw `${command} is not provided by this shell`;
			},
			listen: async () => () => {}
		}
	});
};

async function openHub(script: () => void = pickerScript, viewport?: { width: number; height: number }) {
	const opened = await session.newPage();
	if (viewport) await opened.page.setViewportSize(viewport);
	await opened.page.addInitScript(script);
	await opened.page.goto(session.baseUrl + '/editor');
	await opened.page.getByTestId('editor-home').waitFor();
	return opened;
}

/** Text of a file under the picked root in the origin-private file system, or null. */
function readRootFile(page: Page, path: string): Promise<string | null> {
	return page.evaluate(async (segments) => {
		try {
			let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
			const file = await dir.getFileHandle(segments[segments.length - 1]);
			return await (await file.getFile()).text();
		} catch {
			return null;
		}
	}, path.split('/'));
}

function writeRootFile(page: Page, path: string, text: string): Promise<void> {
	return page.evaluate(
		async ([segments, contents]) => {
			let dir = await (
				await navigator.storage.getDirectory()
			).getDirectoryHandle('projects', { create: true });
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
			const writable = await (
				await dir.getFileHandle(segments[segments.length - 1], { create: true })
			).createWritable();
			await writable.write(contents);
			await writable.close();
		},
		[path.split('/'), text] as const
	);
}

const exampleFolder = 'qm_dfh7wren_dead-friend';

describe('project hub on the browser back-end', () => {
	it('seeds the example project at its old schema once a projects folder is chosen', async () => {
		const { page, context } = await openHub();
		await page.getByText('Get started by creating your first project!').waitFor();
		await page.getByTestId('no-root-warning').waitFor();
		expect(await readRootFile(page, `${exampleFolder}/story.json`)).toBeNull();

		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		const card = page.getByTestId('project-card');
		await card.waitFor();
		expect(await card.getAttribute('data-folder')).toBe(exampleFolder);
		await card.getByText('Example project').waitFor();
		expect(await card.textContent()).toMatch(
			/Dead Friend\s*Example project\s*Last edited \w{3} \d+(st|nd|rd|th) at \d+:\d\d (AM|PM)/
		);
		await page.getByRole('button', { name: 'Projects folder: /projects' }).waitFor();

		const story = JSON.parse((await readRootFile(page, `${exampleFolder}/story.json`))!);
		expect(story.metadata.schemaVersion).toBeUndefined();
		expect(story.metadata.storyId).toBe('dfh7wren');
		expect(story.player.portraits[0].src).toMatch(/\.png$/);
		const tileset = await readRootFile(page, `${exampleFolder}/assets/${story.terrainTilesets[0].src}`);
		expect(tileset?.slice(1, 4)).toBe('PNG');

		// Listing again does not write it again.
		await page.reload();
		await page.getByTestId('project-card').waitFor();
		expect(await page.getByTestId('project-card').count()).toBe(1);
		if (shots) await page.screenshot({ path: `${shots}/hub-example.png` });
		await context.close();
	});

	it('creates "My Story", lands on its maps and lists it after a reload', async () => {
		const { page, context } = await openHub();
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('My Story');
		if (shots) await page.screenshot({ path: `${shots}/hub-new-project.png` });
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		await page.waitForURL(/\/editor\/qm_[0-9a-f]{8}_my-story\/maps$/);
		const folder = decodeURIComponent(new URL(page.url()).pathname.split('/')[2]);
		const written = JSON.parse((await readRootFile(page, `${folder}/story.json`))!);
		expect(written.storyName).toBe('My Story');

		await page.goto(session.baseUrl + '/editor');
		await page.getByText('My Story', { exact: true }).waitFor();
		const titles = await page.getByTestId('project-title').allTextContents();
		expect(titles).toEqual(['My Story', 'Dead Friend']);
		await context.close();
	});

	it('keeps a project of a newer schema on the hub behind the "requires update" modal', async () => {
		const { page, context } = await openHub();
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByTestId('project-card').waitFor();
		await writeRootFile(
			page,
			'qm_0000beef_future/story.json',
			JSON.stringify({
				storyName: 'From the future',
				metadata: { schemaVersion: 4, lastUpdated: Date.now() }
			})
		);
		await page.reload();
		await page.getByText('From the future').click();
		const modal = page.getByRole('dialog', { name: 'Project Requires Update' });
		await modal
			.getByText(
				'This project was saved with a newer version of QM Maker. Please update QM Maker to open it.'
			)
			.waitFor();
		if (shots) await page.screenshot({ path: `${shots}/hub-requires-update.png` });
		await modal.getByRole('button', { name: 'Check for updates' }).click();
		await page.getByText('QM Maker is up to date.').waitFor();
		await modal.getByRole('button', { name: 'Close newer project version modal' }).click();
		await modal.waitFor({ state: 'hidden' });
		expect(new URL(page.url()).pathname).toBe('/editor');
		await context.close();
	});

	it('keeps a 99-character name on one cut line with the whole name as its tip, at the smallest window', async () => {
		const { page, context } = await openHub(pickerScript, { width: 1024, height: 611 });
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByTestId('project-card').waitFor();
		const name = 'A very long story name '.repeat(5).slice(0, 99);
		await writeRootFile(
			page,
			'qm_0000abcd_long/story.json',
			JSON.stringify({ storyName: name, metadata: { lastUpdated: Date.now() } })
		);
		await page.reload();
		const title = page.getByTestId('project-title').first();
		await title.getByText(name).waitFor();
		expect(await title.getAttribute('title')).toBe(name);
		if (shots) await page.screenshot({ path: `${shots}/hub-long-name.png` });

		const inside = async (locator: ReturnType<Page['locator']>) => {
			const box = (await locator.boundingBox())!;
			return box.x >= 0 && box.x + box.width <= 1024 && box.y + box.height <= 611;
		};
		expect(await inside(page.getByRole('button', { name: '+ New project' }))).toBe(true);
		for (const edit of await page.getByTestId('project-card').getByText('Edit').all())
			expect(await inside(edit)).toBe(true);
		// One line, cut: no horizontal scroll anywhere on the page.
		expect(
			await page.evaluate(() =>
				Array.from(document.querySelectorAll('*')).some(
					(node) =>
						node.scrollWidth > node.clientWidth + 1 &&
						getComputedStyle(node).overflowX !== 'hidden' &&
						getComputedStyle(node).overflowX !== 'clip' &&
						node.clientWidth > 0
				)
			)
		).toBe(false);
		const line = await title.evaluate((node) => ({
			height: node.clientHeight,
			cut: node.scrollWidth > node.clientWidth
		}));
		expect(line.cut).toBe(true);
		expect(line.height).toBeLessThan(30);
		await context.close();
	});

	it('lists projects beside a story.json that is damaged or starts with a byte-order mark', async () => {
		const { page, context } = await openHub();
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByTestId('project-card').waitFor();
		const now = Date.now();
		await writeRootFile(
			page,
			'qm_00000001_bom/story.json',
			'\uFEFF' + JSON.stringify({ storyName: 'With mark', metadata: { lastUpdated: now } })
		);
		await writeRootFile(
			page,
			'qm_00000002_far/story.json',
			'{"storyName":"Far future","metadata":{"lastUpdated":1e300}}'
		);
		await writeRootFile(
			page,
			'qm_00000003_num/story.json',
			JSON.stringify({ storyName: 7, metadata: { lastUpdated: now } })
		);
		await writeRootFile(
			page,
			'qm_00000004_same/story.json',
			JSON.stringify({ storyName: 'Same time', metadata: { lastUpdated: now } })
		);
		await page.reload();
		await page.getByText('With mark').waitFor();
		expect(await page.getByTestId('project-title').allTextContents()).toEqual([
			'7',
			'Same time',
			'With mark',
			'Dead Friend',
			'Far future'
		]);
		await context.close();
	});

	it('shows a failed creation inside the dialog, which keeps the typed name', async () => {
		const { page, context } = await openHub();
		await page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
		await page.getByTestId('project-card').waitFor();
		await page.evaluate(() => {
			FileSystemDirectoryHandle.prototype.getDirectoryHandle = async () => {
				throw new DOMException('The disk is full', 'QuotaExceededError');
			};
		});
		await page.getByRole('button', { name: '+ New project' }).click();
		const dialog = page.getByRole('dialog', { name: 'New project' });
		await dialog.getByPlaceholder('Project name').fill('Doomed');
		await dialog.getByRole('button', { name: 'Create Project' }).click();
		const message = dialog.getByTestId('new-project-error');
		await message.getByText('Failed to create project. Please try again.').waitFor();
		// Seen, not behind the modal: the element at its centre is the message itself.
		expect(
			await message.evaluate((node) => {
				const box = node.getBoundingClientRect();
				return node.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
			})
		).toBe(true);
		expect(await dialog.getByPlaceholder('Project name').inputValue()).toBe('Doomed');
		expect(await dialog.getByRole('button', { name: 'Create Project' }).isEnabled()).toBe(true);
		expect(new URL(page.url()).pathname).toBe('/editor');
		if (shots) await page.screenshot({ path: `${shots}/hub-create-failed.png` });
		await context.close();
	});

	it('offers only the folder buttons that work: choosing in a browser, opening on the desktop', async () => {
		const browser = await openHub();
		await browser.page.getByRole('button', { name: 'Projects folder: /Not set' }).waitFor();
		expect(await browser.page.getByRole('button', { name: 'Open projects folder' }).count()).toBe(0);
		await browser.context.close();

		const desktop = await openHub(bridgeScript);
		await desktop.page.getByRole('button', { name: 'Open projects folder' }).waitFor();
		expect(
			await desktop.page.getByRole('button', { name: /Projects folder|Choose projects folder/ }).count()
		).toBe(0);
		await desktop.context.close();
	});

	it('warns and disables creating where the File System Access API is missing', async () => {
		const { page, context } = await openHub(() => {
			(window as unknown as Record<string, unknown>).showDirectoryPicker = undefined;
		});
		await page
			.getByTestId('hub-warning')
			.getByText('Local projects are unavailable in this browser. Use a Chromium-based browser.')
			.waitFor();
		expect(await page.getByRole('button', { name: '+ New project' }).isDisabled()).toBe(true);
		expect(await page.getByRole('button', { name: 'New project', exact: true }).isDisabled()).toBe(true);
		await context.close();
	});
});

describe('news feed (local stand-in)', () => {
	it('shows entries as text, links only paths of the site, and dates from the future as "Today"', async () => {
		const day = 24 * 60 * 60 * 1000;
		news = {
			status: 200,
			body: {
				entries: [
					{
						id: 'a',
						title: '<img src=x onerror="window.pwned=1">Release notes',
						date: new Date(Date.now() + 3 * day).toISOString(),
						excerpt: '<b>bold</b> claims',
						tags: ['release'],
						url: '/blog/release/'
					},
					{
						id: 'b',
						title: 'Elsewhere',
						date: new Date(Date.now() - 45 * day).toISOString(),
						excerpt: '',
						tags: [],
						url: '//evil.example/x'
					},
					{
						id: 'c',
						title: 'Backslash',
						date: new Date(Date.now() - 400 * day).toISOString(),
						excerpt: '',
						tags: [],
						url: '/\\evil.example'
					}
				]
			}
		};
		const { page, context } = await openHub();
		const entries = page.getByTestId('news-entry');
		await entries.first().waitFor();
		expect(await entries.allInnerTexts()).toEqual([
			expect.stringMatching(
				/^<img src=x onerror="window.pwned=1">Release notes\s+<b>bold<\/b> claims\s+release\s+Today$/
			),
			expect.stringMatching(/^Elsewhere\s+1 month ago$/),
			expect.stringMatching(/^Backslash\s+1 year ago$/)
		]);
		expect(await page.evaluate(() => 'pwned' in window)).toBe(false);
		const hrefs = await entries.evaluateAll((nodes) => nodes.map((n) => n.getAttribute('href')));
		expect(hrefs).toEqual([session.baseUrl + '/site/blog/release/', null, null]);
		expect(newsRequests).toBe(1);
		if (shots) await page.screenshot({ path: `${shots}/hub-news.png` });
		await context.close();
	});

	it('leaves out the news card and every link that has no configured address', async () => {
		pageEnv = () => ({});
		const { page, context } = await openHub();
		await page.getByText('Get started by creating your first project!').waitFor();
		expect(await page.getByTestId('news-feed').count()).toBe(0);
		expect(await page.getByText('Unable to load news.').count()).toBe(0);
		const hrefs = await page
			.locator('a')
			.evaluateAll((links) => links.map((link) => link.getAttribute('href')));
		expect(hrefs.filter((href) => !href || href === 'mailto:' || href === '#')).toEqual([]);
		expect(await page.getByTestId('resources-card').textContent()).not.toMatch(/Help Docs|Bug report/);
		expect(newsRequests).toBe(0);
		await context.close();
	});

	it('says "Unable to load news." when the feed fails', async () => {
		news = { status: 500, body: { error: 'down' } };
		const { page, context } = await openHub();
		await page.getByTestId('news-error').getByText('Unable to load news.').waitFor();
		expect(
			await page.getByTestId('news-error').getByRole('link', { name: 'Visit blog' }).getAttribute('href')
		).toBe(session.baseUrl + '/site/blog/');
		await context.close();
	});
});

describe('update settings inside the desktop shell', () => {
	it('the header opens the dialog, whose checkbox writes "autoUpdatesEnabled"', async () => {
		const { page, context } = await openHub(bridgeScript);
		await page.getByText('QM Maker v0.25.0').waitFor();
		await page.getByRole('button', { name: 'Open update settings' }).click();
		const dialog = page.getByRole('dialog', { name: 'Update settings' });
		const box = dialog.getByRole('checkbox');
		expect(await box.isChecked()).toBe(true);
		if (shots) await page.screenshot({ path: `${shots}/hub-update-settings.png` });
		await box.click();
		expect(await page.evaluate(() => localStorage.getItem('autoUpdatesEnabled'))).toBe('false');
		await box.click();
		expect(await page.evaluate(() => localStorage.getItem('autoUpdatesEnabled'))).toBe('true');
		await dialog.getByRole('button', { name: 'Done' }).click();
		await dialog.waitFor({ state: 'hidden' });
		await context.close();
	});
});
