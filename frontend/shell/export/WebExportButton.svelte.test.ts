/**
 * The export button on the desktop shell's stand-in (the fake shell's temporary folder): the save
 * dialog, the status lines while the real export runs over a fixture player archive, the file on
 * disk, "View files", a cancel and each kind of failure.
 */
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import JSZip from 'jszip';
import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model';
import { installFakeShell, scopeRefusalText, type FakeShell } from '../fake-shell';
import { isDesktopShell } from '../shell-bridge';
import type { WebExportButtonDeps } from './WebExportButton.svelte';
import type * as WebExport from './web-export';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

let Button: Component<{ deps?: Partial<WebExportButtonDeps> }>;
let stores: typeof import('$model/stores/story-store');
let webExport: typeof WebExport;

let archive: Uint8Array;
beforeAll(async () => {
	const zip = new JSZip();
	zip.file('index.html', '<!doctype html><title>Quillmoor</title>');
	zip.file('_app/env.js', 'export const env={}');
	archive = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
	// Loaded with a shell on the page, so the storage facade picks the desktop back-end.
	const first = await installFakeShell();
	Button = (await import('./WebExportButton.svelte')).default as typeof Button;
	stores = await import('$model/stores/story-store');
	webExport = await import('./web-export');
	await first.dispose();
}, 60_000);

let fake: FakeShell;
let page: ReturnType<typeof mount> | null = null;
let errors: ReturnType<typeof vi.spyOn>;
beforeEach(async () => {
	fake = await installFakeShell();
	errors = vi.spyOn(console, 'error').mockImplementation(() => {});
	stores.storyStore.set({
		storyName: 'My Game 2',
		metadata: { storyId: 'ab12cd34' },
		images: [{ id: 'i', name: 'i', url: 'a.png' }],
		maps: [],
		player: {}
	} as unknown as Story);
});
afterEach(async () => {
	if (page) unmount(page);
	page = null;
	errors.mockRestore();
	await fake.dispose();
});

/** The real export over the fixture archive; each asset read waits until `release` is called. */
function gatedBuild() {
	let release!: () => void;
	const gate = new Promise<void>((resolve) => (release = resolve));
	const build: WebExportButtonDeps['build'] = (folder, story, onProgress) =>
		webExport.buildWebExport(folder, story, onProgress, {
			fetchPlayerArchive: async () => new Response(archive as BodyInit),
			readAssetBinary: async (_folder, reference) => {
				await gate;
				return reference === 'a.png' ? new Uint8Array([1, 2, 3]) : null;
			},
			collectUsedAssetRefs: () => ['a.png', 'b.png', 'c.png']
		});
	return { build, release };
}

/** The button; the archive is built in the page unless a test gives the shell's export. */
function open(deps: Partial<WebExportButtonDeps> = {}) {
	page = mount(Button, {
		target: document.body,
		context: new Map<unknown, unknown>([['folder_name', 'qm_ab12cd34_my-game-2']]),
		props: { deps: { hostExport: null, ...deps } }
	});
	flushSync();
}

const exportButton = () =>
	[...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Export for Web (HTML5)'))!;
const statusText = () =>
	document.querySelector('[data-testid="web-export-status"]')?.textContent?.replace(/\s+/g, ' ').trim() ?? '';
const errorText = () => document.querySelector('[data-testid="web-export-error"]')?.textContent ?? '';
const viewFiles = () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'View files');

async function until(check: () => boolean) {
	await vi.waitFor(() => {
		flushSync();
		expect(check()).toBe(true);
	});
}

describe('WebExportButton', () => {
	it('asks where to save, shows each step, writes the archive and opens its folder', async () => {
		const target = `${fake.home}/Games/my-game-2.zip`;
		await mkdir(`${fake.home}/Games`);
		fake.answerSaveDialog(target);
		const dialog = fake.pause('plugin:dialog|save');
		const { build, release } = gatedBuild();
		open({ build });
		expect(exportButton().disabled).toBe(false);

		exportButton().click();
		await dialog.reached;
		flushSync();
		expect(statusText()).toBe('Preparing export...');
		expect(exportButton().disabled).toBe(true);
		expect(exportButton().querySelector('.loading-spinner')).not.toBeNull();
		expect(fake.callsOf('plugin:dialog|save')[0].args).toEqual({
			title: 'Export Game',
			defaultPath: 'my-game-2.zip',
			filters: [{ name: 'ZIP Archive', extensions: ['zip'] }]
		});
		dialog.release();

		await until(() => statusText() === 'Loading game container (1/1)');
		expect(fake.callsOf('plugin:fs|write_file')).toEqual([]);
		release();
		await until(() => statusText() === 'Export complete! View files');
		expect(exportButton().disabled).toBe(false);
		expect(errorText()).toBe('');

		const zip = await JSZip.loadAsync(await readFile(target));
		expect(Object.keys(zip.files).sort()).toEqual([
			'_app/env.js',
			'game-assets/a.png',
			'game.dat',
			'index.html'
		]);
		viewFiles()!.click();
		await until(() => fake.opened.length === 1);
		expect(fake.opened).toEqual([`${fake.home}/Games`]);
	});

	it("lets the desktop shell write the archive, showing the shell's progress while the editor answers", async () => {
		const target = `${fake.home}/game.zip`;
		fake.answerSaveDialog(target);
		let step!: () => void;
		let finish!: () => void;
		const calls: string[] = [];
		const hostExport: NonNullable<WebExportButtonDeps['hostExport']> = (folder, story) => ({
			write: async (path, onProgress) => {
				calls.push(`${path} ${folder} ${story.storyName}`);
				onProgress('Writing archive', 1, 3);
				await new Promise<void>((resolve) => (step = resolve));
				onProgress('Writing archive', 2, 3);
				await new Promise<void>((resolve) => (finish = resolve));
			},
			discard: () => calls.push('discard')
		});
		const build = vi.fn<WebExportButtonDeps['build']>();
		open({ build, hostExport });
		exportButton().click();
		await until(() => statusText() === 'Writing archive (1/3)');
		step();
		await until(() => statusText() === 'Writing archive (2/3)');
		finish();
		await until(() => statusText() === 'Export complete! View files');
		expect(calls).toEqual([`${target} qm_ab12cd34_my-game-2 My Game 2`]);
		expect(build).not.toHaveBeenCalled();
		expect(fake.callsOf('plugin:fs|write_file')).toEqual([]);
		viewFiles()!.click();
		await until(() => fake.opened.length === 1);
		expect(fake.opened).toEqual([fake.home]);
	});

	it("prepares the shell's export while the dialog is open, and drops it when the dialog is cancelled", async () => {
		const calls: string[] = [];
		const deps: WebExport.HostExportDeps = {
			collectUsedAssetRefs: () => ['a.png'],
			assetFolder: async (folder) => `/projects/${folder}/assets`,
			hasAssetFiles: async (_folder, references) => {
				calls.push(`look up ${references.join(',')}`);
				return references.map(() => true);
			},
			stageStoryText: async () => {
				calls.push('stage');
				return { storyTextFile: '/data/.staged.json' };
			},
			stageGameData: async () => ({ gameData: '' }),
			removeStaged: async (path) => void calls.push(`remove ${path}`),
			listenProgress: async () => {
				calls.push('listen');
				return () => calls.push('unlisten');
			},
			writeExport: async (args) => void calls.push(`write ${args.path} ${args.files.join(',')}`)
		};
		const hostExport: NonNullable<WebExportButtonDeps['hostExport']> = (folder, story) =>
			webExport.prepareWebExportOnHost(folder, story, deps);
		open({ hostExport });

		// Answered: the look-ups and the story's hand-over ran while the dialog was open.
		const target = `${fake.home}/game.zip`;
		fake.answerSaveDialog(target);
		let dialog = fake.pause('plugin:dialog|save');
		exportButton().click();
		await dialog.reached;
		await vi.waitFor(() => expect(calls).toEqual(['listen', 'stage', 'look up a.png']));
		dialog.release();
		await until(() => statusText() === 'Export complete! View files');
		expect(calls.slice(3)).toEqual([`write ${target} a.png`, 'remove /data/.staged.json', 'unlisten']);

		// Cancelled: nothing is written, the staged story is removed and the listening stops.
		calls.length = 0;
		fake.answerSaveDialog(null);
		dialog = fake.pause('plugin:dialog|save');
		exportButton().click();
		await dialog.reached;
		await vi.waitFor(() => expect(calls).toHaveLength(3));
		dialog.release();
		await until(() => !exportButton().disabled);
		await vi.waitFor(() =>
			expect(calls).toEqual(['listen', 'stage', 'look up a.png', 'remove /data/.staged.json', 'unlisten'])
		);
		expect(statusText()).toBe('');
		expect(errorText()).toBe('');
	});

	it('saves outside the home folder, where the folder cannot be opened', async () => {
		const target = `${fake.root}/outside/game.zip`;
		fake.answerSaveDialog(target);
		const { build, release } = gatedBuild();
		release();
		open({ build });
		exportButton().click();
		await until(() => statusText() === 'Export complete! View files');
		expect(existsSync(target)).toBe(true);

		viewFiles()!.click();
		await until(() => errorText() !== '');
		expect(errorText()).toBe(scopeRefusalText(`${fake.root}/outside`));
		expect(fake.opened).toEqual([]);
	});

	it('a cancelled dialog leaves no status, no error and no file', async () => {
		fake.answerSaveDialog(null);
		const build = vi.fn<WebExportButtonDeps['build']>();
		open({ build });
		exportButton().click();
		await until(() => !exportButton().disabled);
		expect(statusText()).toBe('');
		expect(errorText()).toBe('');
		expect(document.querySelector('[data-testid="web-export-status"]')).toBeNull();
		expect(build).not.toHaveBeenCalled();
		expect(fake.callsOf('plugin:fs|write_file')).toEqual([]);
		expect(errors).not.toHaveBeenCalled();
	});

	it.each<[string, (fake: FakeShell) => Partial<WebExportButtonDeps>, (fake: FakeShell) => string]>([
		[
			'a missing player archive',
			() => ({ build: async () => Promise.reject(new Error(webExport.containerNotFoundText)) }),
			() => webExport.containerNotFoundText
		],
		[
			'a failure that is not an error',
			() => ({ build: async () => Promise.reject({ code: 7 }) }),
			() => 'Export failed'
		],
		[
			'a refused write',
			(fake) => {
				fake.failNext('plugin:fs|write_file', 'failed to write file: disk full');
				return { build: async () => new Blob(['PK']) };
			},
			() => 'failed to write file: disk full'
		],
		[
			'the browser, which has no save dialog',
			(fake) => {
				fake.uninstall();
				return {};
			},
			() => 'The desktop shell is not available.'
		]
	])('ends with the error line on %s and writes nothing', async (_case, deps, text) => {
		open(deps(fake));
		// Answered only where there is a shell to answer (the browser case has none).
		if (isDesktopShell()) fake.answerSaveDialog(`${fake.home}/game.zip`);
		exportButton().click();
		await until(() => errorText() !== '');
		expect(errorText()).toBe(text(fake));
		expect(statusText()).toBe('');
		expect(exportButton().disabled).toBe(false);
		expect(existsSync(`${fake.home}/game.zip`)).toBe(false);
		expect(errors).toHaveBeenCalledWith('[export] Could not export game:', expect.anything());

		// The next try clears the old error.
		fake.install();
		fake.answerSaveDialog(null);
		exportButton().click();
		await until(() => errorText() === '' && !exportButton().disabled);
		expect(existsSync(`${fake.home}/game.zip`)).toBe(false);
	});
});
