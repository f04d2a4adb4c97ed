import { existsSync } from 'node:fs';
import { mkdir, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { DesktopStorageBackend } from './desktop-backend';
import {
	createProjectStorage,
	stampStoryVersion,
	StoryFileError,
	type ProjectStorageApi
} from './project-storage';

let fake: FakeShell;
let backend: DesktopStorageBackend;
let storage: ProjectStorageApi;
let projects: string;

beforeEach(async () => {
	fake = await installFakeShell();
	backend = new DesktopStorageBackend();
	storage = createProjectStorage(() => backend);
	projects = fake.appLocalData + '/projects';
});
afterEach(async () => {
	vi.restoreAllMocks();
	await fake.dispose();
});

const folder = 'qm_0a1b2c3d_my_game';
const projectFile = (...parts: string[]) => [projects, folder, ...parts].join('/');
async function putFile(path: string, contents: string | Uint8Array) {
	await mkdir(path.slice(0, path.lastIndexOf('/')), { recursive: true });
	await writeFile(path, contents);
}
const writes = () => fake.calls.filter((c) => /write|mkdir|remove|rename/.test(c.command)).length;

describe('stampStoryVersion', () => {
	it.each([
		[{ storyName: 'A' }],
		[{ storyName: 'A', metadata: { storyId: 'x', qmMakerVersion: '0.1.0', schemaVersion: 1 } }],
		[{ metadata: null }]
	] as { storyName?: string; metadata?: Record<string, unknown> | null }[][])(
		'stamps a copy and leaves %j alone',
		(story) => {
			const before = structuredClone(story);
			const stamped = stampStoryVersion(story) as Record<string, unknown>;
			expect(story).toEqual(before);
			expect(stamped.metadata).toEqual({
				...(story.metadata ?? {}),
				qmMakerVersion: '0.25.0',
				schemaVersion: 3
			});
			expect(stamped).not.toBe(story);
		}
	);
});

describe('desktop back-end through the facade', () => {
	it('writes a stamped story into a new folder as two-space JSON without a trailing newline', async () => {
		const story = {
			storyName: 'A',
			metadata: { storyId: '0a1b2c3d', schemaVersion: 1, qmMakerVersion: '0.0.1' }
		};
		await storage.writeStoryData(folder, story);
		const text = await readFile(projectFile('story.json'), 'utf8');
		const expected = {
			storyName: 'A',
			metadata: { storyId: '0a1b2c3d', schemaVersion: 3, qmMakerVersion: '0.25.0' }
		};
		expect(text).toBe(JSON.stringify(expected, null, 2));
		expect(story.metadata.schemaVersion).toBe(1);
		expect(await storage.readStoryData(folder)).toEqual(expected);
		expect(await storage.projectExists(folder)).toBe(true);
	});

	it.each([
		['no project folder', null, null, false],
		['no story.json', undefined, null, false],
		['not JSON', '{ storyName: nope', /^story\.json is not valid JSON: /, false],
		['truncated', '{ "storyName": "A", "maps": [', /^story\.json is not valid JSON: /, false],
		// A file holding null is there but holds no story: it must not read as a missing file.
		['null', 'null', /^story\.json holds no story\.$/, false],
		['an array', '[1, 2]', [1, 2], false],
		['schema 4', '{ "metadata": { "schemaVersion": 4 } }', { metadata: { schemaVersion: 4 } }, false],
		['a byte-order mark', '\uFEFF{ "storyName": "A" }', { storyName: 'A' }, false]
	])('reads a story.json with %s as the file says, and never writes', async (_, contents, answer, warns) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		if (contents !== null) await mkdir(projectFile(), { recursive: true });
		if (typeof contents === 'string') await putFile(projectFile('story.json'), contents);
		if (answer instanceof RegExp) {
			const failure = await storage.readStoryData(folder).catch((error: unknown) => error);
			expect(failure).toBeInstanceOf(StoryFileError);
			expect((failure as StoryFileError).reason).toMatch(answer);
		} else expect(await storage.readStoryData(folder)).toEqual(answer);
		expect(warn.mock.calls.map((call) => call[0])).toEqual(warns ? ['Error reading story data:'] : []);
		expect(writes()).toBe(0);
		if (typeof contents === 'string')
			expect(await readFile(projectFile('story.json'), 'utf8')).toBe(contents);
	});

	it('lists projects and reads their stories with one bridge call per project', async () => {
		for (let i = 0; i < 5; i++)
			await putFile(`${projects}/qm_0000000${i}_p/story.json`, `{"storyName":"P${i}"}`);
		await storage.listProjectDirectories();
		fake.calls.length = 0;
		const listed = await storage.listProjectDirectories();
		const stories = await Promise.all(listed.map((entry) => storage.readStoryData(entry.folderName)));
		expect(stories.map((story) => (story as { storyName: string }).storyName).sort()).toEqual([
			'P0',
			'P1',
			'P2',
			'P3',
			'P4'
		]);
		expect(listed.map((entry) => entry.fullPath).sort()).toEqual(
			[0, 1, 2, 3, 4].map((i) => `${projects}/qm_0000000${i}_p`)
		);
		// The listing itself: "exists" and "read_dir" of the root; then one byte-path read per story.
		expect(fake.calls.map((call) => call.command).sort()).toEqual([
			'plugin:fs|exists',
			'plugin:fs|read_dir',
			...Array(5).fill('plugin:fs|read_file')
		]);
	});

	it('backs story.json up verbatim, overwriting the same version, and refuses a missing one', async () => {
		await expect(storage.backupStoryData(folder, 1)).rejects.toThrow('Cannot back up missing story.json.');
		await putFile(projectFile('story.json'), '{"v":1}');
		await storage.backupStoryData(folder, 1);
		await putFile(projectFile('story.json'), '{"v":"second"}');
		await storage.backupStoryData(folder, 1);
		expect(await readFile(projectFile('story.backup-schema-v1.json'), 'utf8')).toBe('{"v":"second"}');
		expect((await readdir(projectFile())).sort()).toEqual(['story.backup-schema-v1.json', 'story.json']);
	});

	it('lists only directories, does not create the root to list it, and creates it when asked', async () => {
		expect(await storage.listProjectDirectories()).toEqual([]);
		expect(existsSync(projects)).toBe(false);
		expect(await storage.getRootDir()).toBe(projects);
		expect(existsSync(projects)).toBe(true);
		await mkdir(projects + '/' + folder);
		await mkdir(projects + '/not-a-project');
		await writeFile(projects + '/notes.txt', 'x');
		const listed = await storage.listProjectDirectories();
		expect(listed.sort((a, b) => a.folderName.localeCompare(b.folderName))).toEqual([
			{ folderName: 'not-a-project', fullPath: projects + '/not-a-project' },
			{ folderName: folder, fullPath: projects + '/' + folder }
		]);
	});

	it('stores, lists, locates and reads assets, "%" in names included', async () => {
		expect(await storage.listAssets(folder)).toEqual([]);
		await storage.writeAsset(folder, 'img-ab12-100%.png', new Uint8Array([1, 2, 3]));
		await storage.writeAsset(folder, 'snd-cd34-a b.ogg', new Blob([new Uint8Array([9])]));
		expect((await storage.listAssets(folder)).sort()).toEqual(['img-ab12-100%.png', 'snd-cd34-a b.ogg']);
		const url = await storage.getAssetUrl(folder, 'img-ab12-100%.png');
		expect(url).toBe(`asset://localhost/${encodeURIComponent(projectFile('assets', 'img-ab12-100%.png'))}`);
		expect(decodeURIComponent(new URL(url!).pathname.slice(1))).toBe(
			projectFile('assets', 'img-ab12-100%.png')
		);
		expect(await storage.readAssetBinary(folder, 'snd-cd34-a b.ogg')).toEqual(new Uint8Array([9]));
		expect(await storage.getAssetUrl(folder, 'missing.png')).toBeNull();
		expect(await storage.readAssetBinary(folder, 'missing.png')).toBeNull();
		await backend.deleteAsset(folder, 'img-ab12-100%.png');
		expect(await storage.listAssets(folder)).toEqual(['snd-cd34-a b.ogg']);
	});

	it('lists only plug-in modules and reads and writes their source', async () => {
		expect(await storage.listProjectPluginFiles(folder)).toEqual([]);
		const bytes = new TextEncoder().encode('export default {};');
		for (const name of ['dice.qm-maker.js', 'helper.js', 'readme.qm-maker.js.txt'])
			await storage.writeProjectPluginFile(folder, name, bytes);
		await mkdir(projectFile('plugins', 'folder.qm-maker.js'));
		expect(await storage.listProjectPluginFiles(folder)).toEqual(['dice.qm-maker.js']);
		expect(await storage.readProjectPluginSource(folder, 'dice.qm-maker.js')).toBe('export default {};');
		expect(await storage.readProjectPluginSource(folder, 'gone.qm-maker.js')).toBeNull();
		expect(await storage.getPluginsDir(folder)).toBe(projectFile('plugins'));
	});

	it('renames and deletes projects, and makes their folders again afterwards', async () => {
		await expect(storage.renameProjectDirectory('qm_none', 'qm_other')).rejects.toThrow(
			'Directory "qm_none" does not exist.'
		);
		await storage.writeAsset(folder, 'a.png', new Uint8Array([1]));
		await storage.renameProjectDirectory(folder, 'qm_0a1b2c3d_renamed');
		expect(await readdir(projects)).toEqual(['qm_0a1b2c3d_renamed']);
		// The old name's assets folder is gone; writing there makes it again.
		await storage.writeAsset(folder, 'b.png', new Uint8Array([2]));
		expect(await storage.listAssets(folder)).toEqual(['b.png']);
		await storage.deleteProjectDirectory(folder);
		await storage.deleteProjectDirectory(folder);
		expect(await storage.projectExists(folder)).toBe(false);
		await storage.writeAsset(folder, 'c.png', new Uint8Array([3]));
		expect(await storage.listAssets(folder)).toEqual(['c.png']);
	});

	it('opens folders through the shell and keeps a fixed root', async () => {
		await storage.openPath(await storage.getProjectDir(folder));
		expect(fake.opened).toEqual([projectFile()]);
		await expect(storage.openPath(fake.root + '/outside')).rejects.toMatch(/forbidden path/);
		expect([await storage.hasProjectsRoot(), await storage.chooseProjectsRoot()]).toEqual([true, false]);
		expect(backend.getCapabilities()).toMatchObject({ runtime: 'native', canOpenPath: true });
	});
});

describe('names callers pass', () => {
	const badFolders = ['', '.', '..', '../x', 'a/b', 'a\\b', 'a\0b', '/abs'];
	const badFiles = ['', '.', '..', '../story.json', 'a/../../b', '/etc/passwd', 'a//b', 'x\0.png'];

	it('readers answer missing and writers fail for bad folder names, touching nothing', async () => {
		await mkdir(projects + '/keep', { recursive: true });
		for (const bad of badFolders) {
			expect([
				await storage.readStoryData(bad),
				await storage.projectExists(bad),
				await storage.listAssets(bad),
				await storage.getAssetUrl(bad, 'a.png'),
				await storage.readAssetBinary(bad, 'a.png'),
				await storage.listProjectPluginFiles(bad),
				await storage.readProjectPluginSource(bad, 'p.qm-maker.js')
			]).toEqual([null, false, [], null, null, [], null]);
			const writers = [
				storage.writeStoryData(bad, {}),
				storage.backupStoryData(bad, 0),
				storage.writeAsset(bad, 'a.png', new Uint8Array()),
				storage.writeProjectPluginFile(bad, 'p.qm-maker.js', new Uint8Array()),
				storage.deleteProjectDirectory(bad),
				storage.renameProjectDirectory('keep', bad),
				storage.renameProjectDirectory(bad, 'x'),
				storage.getProjectDir(bad)
			];
			for (const writer of writers)
				await expect(writer, JSON.stringify(bad)).rejects.toThrow(/Invalid project folder name/);
		}
		expect(writes()).toBe(0);
		expect(await readdir(projects)).toEqual(['keep']);
		expect(existsSync(fake.appLocalData)).toBe(true);
	});

	it('refuses bad file names and asset references the same way', async () => {
		await putFile(projectFile('story.json'), '{}');
		await putFile(projectFile('assets', 'sub', 'ok.png'), 'png');
		expect(await storage.readAssetBinary(folder, 'sub/ok.png')).toEqual(new TextEncoder().encode('png'));
		for (const bad of badFiles) {
			expect(await storage.getAssetUrl(folder, bad)).toBeNull();
			expect(await storage.readAssetBinary(folder, bad)).toBeNull();
			expect(await storage.readProjectPluginSource(folder, bad)).toBeNull();
			await expect(storage.writeAsset(folder, bad, new Uint8Array())).rejects.toThrow(/Invalid file name/);
			await expect(storage.writeProjectPluginFile(folder, bad, new Uint8Array())).rejects.toThrow(
				/Invalid file name/
			);
		}
		expect(writes()).toBe(0);
		expect(await readFile(projectFile('story.json'), 'utf8')).toBe('{}');
	});
});

describe('links inside a project', () => {
	// A project folder from elsewhere may hold links; its own folders are never followed out of it.
	const outside = () => `${fake.home}/elsewhere`;
	async function linkedProject(links: Record<string, string>) {
		await mkdir(outside(), { recursive: true });
		await writeFile(`${outside()}/secret.png`, 'secret');
		await writeFile(`${outside()}/evil.qm-maker.js`, 'export default {}');
		await mkdir(projectFile('assets'), { recursive: true });
		await mkdir(projectFile('plugins'), { recursive: true });
		for (const [name, target] of Object.entries(links)) {
			await rm(projectFile(name), { recursive: true, force: true });
			await mkdir(dirname(projectFile(name)), { recursive: true });
			await symlink(target, projectFile(name));
		}
	}
	const refusal = (name: string) =>
		`The project's "${name}" folder is a link to another place: QM Maker does not follow it.`;

	it.each<[string, Record<string, () => string>, (warn: ReturnType<typeof vi.spyOn>) => Promise<void>]>([
		[
			'"assets" linked out of the project',
			{ assets: () => fake.home + '/elsewhere' },
			async () => {
				await expect(storage.writeAsset(folder, 'new.png', new Uint8Array([1]))).rejects.toThrow(
					refusal('assets')
				);
				expect(await storage.readAssetBinary(folder, 'secret.png')).toBeNull();
				expect(await storage.getAssetUrl(folder, 'secret.png')).toBeNull();
				expect(await storage.listAssets(folder)).toEqual([]);
			}
		],
		[
			'a folder inside "assets" linked out',
			{ 'assets/sub': () => fake.home + '/elsewhere' },
			async () => {
				await expect(storage.writeAsset(folder, 'sub/new.png', new Uint8Array([1]))).rejects.toThrow(
					refusal('assets')
				);
				expect(await storage.readAssetBinary(folder, 'sub/secret.png')).toBeNull();
			}
		],
		[
			'"plugins" linked out of the project',
			{ plugins: () => fake.home + '/elsewhere' },
			async () => {
				await expect(storage.listProjectPluginFiles(folder)).rejects.toThrow(refusal('plugins'));
				await expect(storage.readProjectPluginSource(folder, 'evil.qm-maker.js')).rejects.toThrow(
					refusal('plugins')
				);
				await expect(
					storage.writeProjectPluginFile(folder, 'a.qm-maker.js', new Uint8Array([1]))
				).rejects.toThrow(refusal('plugins'));
				await expect(storage.getPluginsDir(folder)).rejects.toThrow(refusal('plugins'));
			}
		],
		[
			'a file in "assets" and one in "plugins" that are links',
			{
				'assets/linked.png': () => fake.home + '/elsewhere/secret.png',
				'plugins/linked.qm-maker.js': () => fake.home + '/elsewhere/evil.qm-maker.js'
			},
			async (warn) => {
				expect(await storage.readAssetBinary(folder, 'linked.png')).toBeNull();
				expect(await storage.getAssetUrl(folder, 'linked.png')).toBeNull();
				expect(await storage.readProjectPluginSource(folder, 'linked.qm-maker.js')).toBeNull();
				expect(warn).toHaveBeenCalledWith(
					'[storage] Not following the link assets/linked.png of project "qm_0a1b2c3d_my_game".'
				);
			}
		]
	])('%s: nothing is read or written through it', async (_case, links, check) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await linkedProject(Object.fromEntries(Object.entries(links).map(([name, target]) => [name, target()])));
		await check(warn);
		expect((await readdir(outside())).sort()).toEqual(['evil.qm-maker.js', 'secret.png']);
	});

	it('reads and writes real folders as before, asking about each folder once', async () => {
		await linkedProject({});
		await storage.writeAsset(folder, 'a.png', new Uint8Array([1, 2]));
		fake.calls.length = 0;
		await storage.writeAsset(folder, 'b.png', new Uint8Array([3]));
		expect(fake.callsOf('plugin:fs|stat')).toEqual([]);
		expect(await storage.readAssetBinary(folder, 'b.png')).toEqual(new Uint8Array([3]));
	});
});

describe('folder creation and the projects root', () => {
	it('makes a folder once for parallel callers and remembers it', async () => {
		const dirs = await Promise.all([1, 2, 3].map(() => storage.getProjectDir(folder)));
		await storage.getProjectDir(folder);
		expect(dirs).toEqual([projectFile(), projectFile(), projectFile()]);
		expect(fake.callsOf('plugin:fs|mkdir').map((c) => c.args)).toEqual([
			{ path: projectFile(), recursive: true }
		]);
		expect(fake.callsOf('plugin:fs|exists').filter((c) => c.args.path === projectFile())).toHaveLength(1);
	});

	it('rejects every waiting caller when the creation fails, and tries again next time', async () => {
		fake.failNext('plugin:fs|mkdir', 'No space left on device');
		const results = await Promise.allSettled([1, 2, 3].map(() => storage.getProjectDir(folder)));
		expect(results).toEqual(Array(3).fill({ status: 'rejected', reason: 'No space left on device' }));
		expect(await storage.getProjectDir(folder)).toBe(projectFile());
		expect(fake.callsOf('plugin:fs|mkdir')).toHaveLength(2);
	});

	it('keeps a failed root resolution for the page life', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		fake.failNext('plugin:path|resolve_directory', 'no data folder');
		await expect(storage.getRootDir()).rejects.toBe('no data folder');
		await expect(storage.listProjectDirectories()).rejects.toBe('no data folder');
		await expect(storage.writeStoryData(folder, {})).rejects.toBe('no data folder');
		expect(await storage.readStoryData(folder)).toBeNull();
		expect(warn).toHaveBeenCalledWith('Error reading story data:', 'no data folder');
		expect(fake.callsOf('plugin:path|resolve_directory')).toHaveLength(1);
	});
});

describe('story writes of one project', () => {
	it('land in call order even when the older write is slower', async () => {
		const slow = fake.pause('plugin:fs|write_file');
		const older = storage.writeStoryData(folder, { storyName: 'older' });
		await slow.reached;
		const newer = storage.writeStoryData(folder, { storyName: 'newer' });
		await new Promise((resolve) => setTimeout(resolve, 20));
		expect(fake.callsOf('plugin:fs|write_file')).toHaveLength(1);
		slow.release();
		await Promise.all([older, newer]);
		expect(JSON.parse(await readFile(projectFile('story.json'), 'utf8')).storyName).toBe('newer');
	});

	it('go on after a failed write, which reaches its caller', async () => {
		fake.failNext('plugin:fs|write_file', 'disk error');
		const first = storage.writeStoryData(folder, { storyName: 'first' });
		const second = storage.writeStoryData(folder, { storyName: 'second' });
		await expect(first).rejects.toBe('disk error');
		await second;
		expect(JSON.parse(await readFile(projectFile('story.json'), 'utf8')).storyName).toBe('second');
	});

	it('do not wait for another project', async () => {
		const slow = fake.pause('plugin:fs|write_file');
		const held = storage.writeStoryData(folder, { storyName: 'held' });
		await slow.reached;
		await storage.writeStoryData('qm_other', { storyName: 'other' });
		slow.release();
		await held;
	});
});

describe('the page-wide facade', () => {
	it('picks the desktop back-end inside the shell and backs up before a migration', async () => {
		vi.resetModules();
		const { ProjectStorage, getStorageBackend, storageCapabilities } = await import('./project-storage');
		const { migrateStory } = await import('$model/migrations');
		// The fresh modules' byte path goes to the fake shell too.
		(await import('$shell/shell-api')).setShellFetch(fake.fetch);
		expect(getStorageBackend().id).toBe('native');
		expect(getStorageBackend()).toBe(getStorageBackend());
		expect(get(storageCapabilities)).toEqual({
			runtime: 'native',
			canPersist: true,
			canOpenFolder: false,
			canOpenPath: true,
			canPluginFolderOps: true,
			canRenameProjectDirectory: true
		});
		const old = '{"storyName":"Old","maps":[]}';
		await putFile(projectFile('story.json'), old);
		const read = await ProjectStorage.readStoryData(folder);
		const result = await migrateStory(folder, read);
		expect(result).toMatchObject({ migrated: true, fromSchemaVersion: 0, toSchemaVersion: 3 });
		expect(await readFile(projectFile('story.backup-schema-v0.json'), 'utf8')).toBe(old);
		expect(await readFile(projectFile('story.json'), 'utf8')).toBe(old);
	});

	it('picks the browser back-end outside the shell', async () => {
		fake.uninstall();
		vi.resetModules();
		const { getStorageBackend, getStorageCapabilities } = await import('./project-storage');
		expect(getStorageBackend().id).toBe('web-unsupported');
		expect(getStorageCapabilities()).toMatchObject({ runtime: 'web', canPersist: false });
	});
});
