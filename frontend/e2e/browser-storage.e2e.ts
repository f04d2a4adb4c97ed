/**
 * The browser storage back-end in Chromium, on a bare page carrying the storage modules. The
 * directory picker is answered with a named sub-folder of the origin-private file system (its
 * handles hold their permission without a user gesture); `window.e2ePicker` names the folder
 * ("one/two") or "cancel".
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

let session: E2eSession;
let pageRoot: string;
beforeAll(async () => {
	pageRoot = testPageRoot('storage-page');
	session = await startSession(pageRoot);
}, 120_000);
afterAll(async () => {
	await session?.close();
});

const pickerScript = () => {
	const w = window as unknown as Record<string, unknown>;
	w.showDirectoryPicker = async () => {
		const answer = (w.e2ePicker as string | undefined) ?? 'projects';
		if (answer === 'cancel') throw new DOMException('The user aborted a request.', 'AbortError');
		let dir = await navigator.storage.getDirectory();
		for (const part of answer.split('/')) dir = await dir.getDirectoryHandle(part, { create: true });
		return dir;
	};
};

const noApiScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = undefined;
};

async function openStoragePage(script: () => void = pickerScript) {
	const opened = await session.newPage();
	await opened.page.addInitScript(script);
	await opened.page.goto(session.baseUrl + '/index.html');
	await opened.page.waitForFunction(() => 'qmReady' in window);
	return opened;
}

type Win = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

/** Runs a storage call on the page: `call(storage, backend)`; errors come back as { error }. */
function onPage<T>(page: Page, fn: string, ...args: unknown[]): Promise<T> {
	return page.evaluate(
		async ([source, callArgs]) => {
			const w = window as unknown as Win;
			const call = new Function(
				'storage',
				'backend',
				'args',
				`return (${source})(storage, backend, ...args)`
			);
			try {
				return await call(w.qmStorage, w.qmBackend, callArgs);
			} catch (error) {
				return { error: error instanceof Error ? error.message : String(error) };
			}
		},
		[fn, args] as const
	) as Promise<T>;
}

/** Whether a blob URL still answers. */
const urlAnswers = (page: Page, url: string) =>
	page.evaluate(
		(u) =>
			fetch(u).then(
				(r) => r.text(),
				() => null
			),
		url
	);

/** Text of a file in the origin-private file system, or null. */
const opfsText = (page: Page, path: string) =>
	page.evaluate(async (p) => {
		try {
			let dir = await navigator.storage.getDirectory();
			const parts = p.split('/');
			for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
			return await (await (await dir.getFileHandle(parts[parts.length - 1])).getFile()).text();
		} catch {
			return null;
		}
	}, path);

const projectRecordNames = (page: Page) =>
	page.evaluate(
		() =>
			new Promise<string[]>((resolve, reject) => {
				const open = indexedDB.open('qm-maker-storage');
				open.onerror = () => reject(open.error);
				open.onsuccess = () => {
					const keys = open.result.transaction('projects').objectStore('projects').getAllKeys();
					keys.onsuccess = () => {
						resolve((keys.result as string[]).sort());
						open.result.close();
					};
				};
			})
	);

const folder = 'qm_0a1b2c3d_first';

describe('browser storage on a chosen folder', () => {
	it('chooses a root, keeps projects, assets and plug-ins in it, and finds it again after a reload', async () => {
		const { page, context, errors } = await openStoragePage();
		expect(await page.evaluate(() => [(window as Win).qmBackend.id, (window as Win).qmCapabilities])).toEqual(
			[
				'web-fsa',
				{
					runtime: 'web',
					canPersist: true,
					canOpenFolder: false,
					canOpenPath: false,
					canPluginFolderOps: true,
					canRenameProjectDirectory: false
				}
			]
		);
		expect(await onPage(page, '(s) => s.hasProjectsRoot()')).toBe(false);
		expect(await onPage(page, '(s) => s.listProjectDirectories()')).toEqual([]);
		expect(await onPage(page, '(s) => s.chooseProjectsRoot()')).toBe(true);
		expect(await onPage(page, '(s) => s.getRootDir()')).toBe('projects');

		// Story, backup and listing.
		const story = { storyName: 'First', metadata: { storyId: '0a1b2c3d', schemaVersion: 1 } };
		expect(await onPage(page, '(s, b, f, st) => s.writeStoryData(f, st)', folder, story)).toBeUndefined();
		const stamped = {
			...story,
			metadata: { storyId: '0a1b2c3d', schemaVersion: 3, qmMakerVersion: '0.25.0' }
		};
		expect(await onPage(page, '(s, b, f) => s.readStoryData(f)', folder)).toEqual(stamped);
		expect(await opfsText(page, `projects/${folder}/story.json`)).toBe(JSON.stringify(stamped, null, 2));
		await onPage(page, '(s, b, f) => s.backupStoryData(f, 1)', folder);
		expect(await opfsText(page, `projects/${folder}/story.backup-schema-v1.json`)).toBe(
			JSON.stringify(stamped, null, 2)
		);
		await page.evaluate(async () => {
			const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			await root.getDirectoryHandle('not-a-project', { create: true });
			await (await root.getFileHandle('notes.txt', { create: true })).createWritable().then((w) => w.close());
		});
		const listed = await onPage<{ folderName: string }[]>(page, '(s) => s.listProjectDirectories()');
		expect(listed.map((e) => e.folderName).sort()).toEqual(['not-a-project', folder]);
		expect(listed.find((e) => e.folderName === folder)).toEqual({
			folderName: folder,
			fullPath: `projects/${folder}`
		});
		expect(await onPage(page, '(s, b, f) => s.getProjectDir(f)', folder)).toBe(`projects/${folder}`);

		// Assets: cached object URLs, two keys for the two spellings, new URLs after a rewrite.
		await onPage(page, '(s, b, f) => s.writeAsset(f, "img-1-a.png", new Uint8Array([65, 66]))', folder);
		const url = await onPage<string>(page, '(s, b, f) => s.getAssetUrl(f, "img-1-a.png")', folder);
		expect(url).toMatch(/^blob:/);
		expect(await onPage(page, '(s, b, f) => s.getAssetUrl(f, "img-1-a.png")', folder)).toBe(url);
		const prefixed = await onPage<string>(
			page,
			'(s, b, f) => s.getAssetUrl(f, "assets/img-1-a.png")',
			folder
		);
		expect(prefixed).not.toBe(url);
		expect([await urlAnswers(page, url), await urlAnswers(page, prefixed)]).toEqual(['AB', 'AB']);
		const fallback = await onPage<string>(
			page,
			'(s, b, f) => s.getAssetUrl(f, "no-dir/img-1-a.png")',
			folder
		);
		expect(await urlAnswers(page, fallback)).toBe('AB');
		expect(await onPage(page, '(s, b, f) => s.readAssetBinary(f, "no-dir/img-1-a.png")', folder)).toBeNull();
		expect(
			await onPage(page, '(s, b, f) => s.readAssetBinary(f, "img-1-a.png?v=3").then((b) => [...b])', folder)
		).toEqual([65, 66]);
		for (const bad of ['../story.json', 'assets/./img-1-a.png', 'missing.png'])
			expect(await onPage(page, '(s, b, f, r) => s.getAssetUrl(f, r)', folder, bad)).toBeNull();
		await onPage(page, '(s, b, f) => s.writeAsset(f, "img-1-a.png", new Blob(["CD"]))', folder);
		const rewritten = await onPage<string>(page, '(s, b, f) => s.getAssetUrl(f, "img-1-a.png")', folder);
		expect(rewritten).not.toBe(url);
		expect(await urlAnswers(page, rewritten)).toBe('CD');
		expect([
			await urlAnswers(page, url),
			await urlAnswers(page, prefixed),
			await urlAnswers(page, fallback)
		]).toEqual([null, null, null]);
		expect(await onPage(page, '(s, b, f) => s.listAssets(f)', folder)).toEqual(['img-1-a.png']);

		// Plug-in files.
		for (const name of ['dice.qm-maker.js', 'helper.js'])
			await onPage(
				page,
				'(s, b, f, n) => s.writeProjectPluginFile(f, n, new TextEncoder().encode("//" + n))',
				folder,
				name
			);
		expect(await onPage(page, '(s, b, f) => s.listProjectPluginFiles(f)', folder)).toEqual([
			'dice.qm-maker.js'
		]);
		expect(await onPage(page, '(s, b, f) => s.readProjectPluginSource(f, "dice.qm-maker.js")', folder)).toBe(
			'//dice.qm-maker.js'
		);

		// A second project, then delete the first: its URLs go, its record goes.
		await onPage(page, '(s) => s.writeStoryData("qm_99999999_second", { storyName: "Second" })');
		const current = await onPage<string>(page, '(s, b, f) => s.getAssetUrl(f, "img-1-a.png")', folder);
		expect(await projectRecordNames(page)).toEqual(['not-a-project', folder, 'qm_99999999_second']);
		await onPage(page, '(s, b, f) => s.deleteProjectDirectory(f)', folder);
		expect(await urlAnswers(page, current)).toBeNull();
		expect(await projectRecordNames(page)).toEqual(['not-a-project', 'qm_99999999_second']);
		expect(await onPage(page, '(s, b, f) => s.projectExists(f)', folder)).toBe(false);
		expect(await onPage(page, '(s, b, f) => s.readStoryData(f)', folder)).toBeNull();
		expect(
			(await onPage<{ folderName: string }[]>(page, '(s) => s.listProjectDirectories()'))
				.map((e) => e.folderName)
				.sort()
		).toEqual(['not-a-project', 'qm_99999999_second']);

		// Leaving the page revokes every cached URL.
		await onPage(page, '(s) => s.writeAsset("qm_99999999_second", "b.png", new Uint8Array([1]))');
		const second = await onPage<string>(page, '(s) => s.getAssetUrl("qm_99999999_second", "b.png")');
		expect(await urlAnswers(page, second)).not.toBeNull();
		await page.evaluate(() => window.dispatchEvent(new Event('beforeunload')));
		expect(await urlAnswers(page, second)).toBeNull();
		expect(await page.evaluate(() => (window as Win).qmBackend.projectAssetUrls.size)).toBe(0);

		await page.reload();
		await page.waitForFunction(() => 'qmReady' in window);
		expect(await onPage(page, '(s) => s.hasProjectsRoot()')).toBe(true);
		expect(await onPage(page, '(s) => s.getRootDir()')).toBe('projects');
		expect(await onPage(page, '(s) => s.readStoryData("qm_99999999_second")')).toMatchObject({
			storyName: 'Second'
		});
		// Only the fetches of revoked URLs above failed.
		expect(errors.filter((e) => !e.includes('net::ERR_FILE_NOT_FOUND'))).toEqual([]);
		await context.close();
	});

	it('does not show or open projects of an earlier root of the same name', async () => {
		const { page, context } = await openStoragePage();
		await page.evaluate(() => ((window as Win).e2ePicker = 'first/same'));
		expect(await onPage(page, '(s) => s.chooseProjectsRoot()')).toBe(true);
		await onPage(page, '(s) => s.writeStoryData("qm_11111111_old", { storyName: "Old" })');
		expect((await onPage<unknown[]>(page, '(s) => s.listProjectDirectories()')).length).toBe(1);
		await page.evaluate(() => ((window as Win).e2ePicker = 'second/same'));
		expect(await onPage(page, '(s) => s.chooseProjectsRoot()')).toBe(true);
		expect(await onPage(page, '(s) => s.getRootDir()')).toBe('same');
		expect(await onPage(page, '(s) => s.listProjectDirectories()')).toEqual([]);
		expect(await onPage(page, '(s) => s.readStoryData("qm_11111111_old")')).toBeNull();
		expect(await onPage(page, '(s) => s.projectExists("qm_11111111_old")')).toBe(false);
		// Writing under the old name now lands in the new root.
		await onPage(page, '(s) => s.writeStoryData("qm_11111111_old", { storyName: "New" })');
		expect(await opfsText(page, 'first/same/qm_11111111_old/story.json')).toContain('"Old"');
		expect(await opfsText(page, 'second/same/qm_11111111_old/story.json')).toContain('"New"');
		await context.close();
	});

	it('answers a cancelled picker with no root and refuses bad folder names', async () => {
		const { page, context, errors } = await openStoragePage();
		await page.evaluate(() => ((window as Win).e2ePicker = 'cancel'));
		expect(await onPage(page, '(s) => s.chooseProjectsRoot()')).toBe(false);
		expect(await onPage(page, '(s) => s.writeStoryData("qm_1_a", {})')).toEqual({
			error: 'Could not access the selected project folder in browser mode.'
		});
		expect(await onPage(page, '(s) => s.hasProjectsRoot()')).toBe(false);

		await page.evaluate(() => ((window as Win).e2ePicker = 'projects'));
		await onPage(page, '(s) => s.writeStoryData("keep", {})');
		for (const bad of ['..', '.', '', 'a/b', 'a\\b']) {
			expect(await onPage(page, '(s, b, f) => s.readStoryData(f)', bad)).toBeNull();
			expect(await onPage(page, '(s, b, f) => s.projectExists(f)', bad)).toBe(false);
			expect(await onPage(page, '(s, b, f) => s.listAssets(f)', bad)).toEqual([]);
			for (const writer of [
				's.writeStoryData(f, {})',
				's.deleteProjectDirectory(f)',
				's.writeAsset(f, "a.png", new Uint8Array())'
			])
				expect(await onPage(page, `(s, b, f) => ${writer}`, bad)).toEqual({
					error: `Invalid project folder name "${bad}".`
				});
		}
		// Names the API itself refuses read as missing.
		expect(await onPage(page, '(s) => s.readProjectPluginSource("keep", "a/b.qm-maker.js")')).toBeNull();
		expect(await opfsText(page, 'projects/keep/story.json')).not.toBeNull();
		expect(errors).toEqual([]);
		await context.close();
	});
});

describe('asset object URLs in the browser', () => {
	it('makes one URL for concurrent requests and never keeps one of a file rewritten meanwhile', async () => {
		const { page, context } = await openStoragePage();
		await onPage(page, '(s) => s.chooseProjectsRoot()');
		await onPage(page, '(s, b, f) => s.writeAsset(f, "a.png", new Uint8Array([65, 66]))', folder);
		const urls = await onPage<string[]>(
			page,
			'(s, b, f) => Promise.all([s.getAssetUrl(f, "a.png"), s.getAssetUrl(f, "a.png")])',
			folder
		);
		expect(urls[0]).toMatch(/^blob:/);
		expect(urls[1]).toBe(urls[0]);
		expect(await page.evaluate(() => (window as Win).qmBackend.projectAssetUrls.size)).toBe(1);

		// A lookup holds its file while the asset is rewritten; neither it nor the cache keep the old one.
		const answer = await onPage<[boolean, string | null, string | null]>(
			page,
			`async (s, b, f) => {
				await s.writeAsset(f, "b.png", new Uint8Array([49]));
				const proto = FileSystemFileHandle.prototype;
				const getFile = proto.getFile;
				let reached, release;
				const hit = new Promise((r) => (reached = r));
				const gate = new Promise((r) => (release = r));
				proto.getFile = async function () {
					const file = await getFile.call(this);
					proto.getFile = getFile;
					reached();
					await gate;
					return file;
				};
				const lookup = s.getAssetUrl(f, "b.png?v=1");
				const shared = s.getAssetUrl(f, "b.png?v=1");
				await hit;
				await s.writeAsset(f, "b.png", new Uint8Array([50]));
				release();
				const read = (u) => (u ? fetch(u).then((r) => r.text(), () => null) : null);
				const [first, second] = [await lookup, await shared];
				return [first === second, await read(first), await read(await s.getAssetUrl(f, "b.png?v=1"))];
			}`,
			folder
		);
		expect(answer).toEqual([true, '2', '2']);
		await context.close();
	});

	it('lists no assets when the assets folder cannot be read', async () => {
		const { page, context } = await openStoragePage();
		await onPage(page, '(s) => s.chooseProjectsRoot()');
		await onPage(page, '(s, b, f) => s.writeStoryData(f, {})', folder);
		await page.evaluate(async (name) => {
			const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			const project = await root.getDirectoryHandle(name);
			await (await project.getFileHandle('assets', { create: true })).createWritable().then((w) => w.close());
		}, folder);
		expect(await onPage(page, '(s, b, f) => s.listAssets(f)', folder)).toEqual([]);
		await context.close();
	});
});

describe('damaged story files in the browser', () => {
	it('read as written or as unusable with why, are never rewritten by a read, and a missing one is not backed up', async () => {
		const { page, context } = await openStoragePage();
		await onPage(page, '(s) => s.chooseProjectsRoot()');
		const notJson = { error: expect.stringMatching(/^story\.json is not valid JSON: /) };
		const cases: [string, unknown][] = [
			['{ "storyName": "A", "maps": [', notJson],
			['not json', notJson],
			['null', { error: 'story.json holds no story.' }],
			['[1,2]', [1, 2]],
			['{"metadata":{"schemaVersion":4}}', { metadata: { schemaVersion: 4 } }]
		];
		for (const [index, [text, answer]] of cases.entries()) {
			const name = `qm_0000000${index}_damaged`;
			await page.evaluate(
				async ([dir, contents]) => {
					const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
					const project = await root.getDirectoryHandle(dir, { create: true });
					const writable = await (
						await project.getFileHandle('story.json', { create: true })
					).createWritable();
					await writable.write(contents);
					await writable.close();
				},
				[name, text]
			);
			expect(await onPage(page, '(s, b, f) => s.readStoryData(f)', name), text).toEqual(answer);
			expect(await opfsText(page, `projects/${name}/story.json`)).toBe(text);
		}
		await page.evaluate(async () => {
			const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			await root.getDirectoryHandle('qm_empty', { create: true });
		});
		expect(await onPage(page, '(s) => s.readStoryData("qm_empty")')).toBeNull();
		expect(await onPage(page, '(s) => s.backupStoryData("qm_empty", 2)')).toEqual({
			error: 'Cannot back up missing story.json.'
		});
		await context.close();
	});
});

describe('browser storage without the File System Access API', () => {
	it('reads nothing and refuses every write with its message', async () => {
		const { page, context } = await openStoragePage(noApiScript);
		expect(
			await page.evaluate(() => [(window as Win).qmBackend.id, (window as Win).qmCapabilities.canPersist])
		).toEqual(['web-unsupported', false]);
		expect(
			await onPage(
				page,
				`async (s) => [await s.hasProjectsRoot(), await s.chooseProjectsRoot(),
				await s.listProjectDirectories(), await s.readStoryData("p"), await s.getAssetUrl("p", "a.png")]`
			)
		).toEqual([false, false, [], null, null]);
		const writers: [string, string][] = [
			['s.writeStoryData("p", {})', 'Writing projects'],
			['s.backupStoryData("p", 0)', 'Backing up projects'],
			['s.deleteProjectDirectory("p")', 'Deleting projects'],
			['s.writeAsset("p", "a.png", new Uint8Array())', 'Writing assets'],
			['b.deleteAsset("p", "a.png")', 'Deleting assets'],
			['s.writeProjectPluginFile("p", "a.qm-maker.js", new Uint8Array())', 'Writing plugin files']
		];
		for (const [call, words] of writers)
			expect(await onPage(page, `(s, b) => ${call}`)).toEqual({
				error: `${words} is not available because this browser does not support File System Access API.`
			});
		await context.close();
	});
});
