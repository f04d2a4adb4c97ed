import { get } from 'svelte/store';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { setPackReadLimits } from '$asset-packs/pack-limits';
import {
	handlePackPathList,
	initAssetPackOpenListener,
	isProjectRoute,
	packFileBudget,
	pendingQmpackImports,
	resetAssetPackOpenListener,
	takePendingAssetPackImport,
	type PackListenerDeps
} from './pack-open-queue';

afterEach(() => {
	resetAssetPackOpenListener();
	vi.restoreAllMocks();
});

/** A shell whose files hold their own path as text, unless `failures` names the path. */
function fakeShell(options: { pathname?: string; failures?: Record<string, unknown> } = {}) {
	const toasts: string[] = [];
	const reads: string[] = [];
	let handler: ((payload: unknown) => void) | null = null;
	const deps: PackListenerDeps = {
		inShell: () => true,
		pathname: () => options.pathname ?? '/editor',
		toast: (message) => toasts.push(message),
		readBytes: async (path) => {
			reads.push(path);
			if (options.failures && path in options.failures) throw options.failures[path];
			return new TextEncoder().encode(path);
		},
		listen: vi.fn(async (_event: string, listener: (payload: unknown) => void) => {
			handler = listener;
			return () => {};
		}),
		takePending: vi.fn(async () => [] as unknown)
	};
	return { deps, toasts, reads, deliver: (payload: unknown) => handler?.(payload) };
}

const queued = () =>
	Promise.all(
		get(pendingQmpackImports).map(async ({ file, sourcePath }) => ({
			name: file.name,
			type: file.type,
			text: await file.text(),
			sourcePath
		}))
	);

describe('handing over pack paths', () => {
	it('queues only .qmpack paths, trimmed, named by their last segment in the case written', async () => {
		const shell = fakeShell();
		await handlePackPathList(
			[
				'  /home/u/A.QMPACK  ',
				'x.zip',
				'',
				5,
				null,
				'C:\\Users\\u\\Packs\\Forest.QmPack',
				'/a/x.qmpack.zip',
				'.qmpack'
			],
			shell.deps
		);
		expect(await queued()).toEqual([
			{
				name: 'A.QMPACK',
				type: 'application/x-qmpack',
				text: '/home/u/A.QMPACK',
				sourcePath: '/home/u/A.QMPACK'
			},
			{
				name: 'Forest.QmPack',
				type: 'application/x-qmpack',
				text: 'C:\\Users\\u\\Packs\\Forest.QmPack',
				sourcePath: 'C:\\Users\\u\\Packs\\Forest.QmPack'
			},
			{ name: '.qmpack', type: 'application/x-qmpack', text: '.qmpack', sourcePath: '.qmpack' }
		]);
		// Only the accepted paths were read.
		expect(shell.reads).toEqual(['/home/u/A.QMPACK', 'C:\\Users\\u\\Packs\\Forest.QmPack', '.qmpack']);
	});

	it('ignores a payload that is not a list', async () => {
		const shell = fakeShell();
		for (const payload of ['/a/b.qmpack', { 0: '/a/b.qmpack' }, null, 7])
			await handlePackPathList(payload, shell.deps);
		expect(get(pendingQmpackImports)).toEqual([]);
		expect(shell.reads).toEqual([]);
	});

	it('tells the user to open a project once per pack outside a project, and nothing inside one', async () => {
		const outside = fakeShell({ pathname: '/editor' });
		await handlePackPathList(['/p/a.qmpack', '/p/b.qmpack'], outside.deps);
		expect(outside.toasts).toEqual([
			'Open a project to view and add asset pack assets.',
			'Open a project to view and add asset pack assets.'
		]);
		const inside = fakeShell({ pathname: '/editor/qm_0a1b2c3d_game/maps/m1' });
		await handlePackPathList(['/p/c.qmpack'], inside.deps);
		expect(inside.toasts).toEqual([]);
		expect(get(pendingQmpackImports).map((entry) => entry.file.name)).toEqual([
			'a.qmpack',
			'b.qmpack',
			'c.qmpack'
		]);
	});

	it.each([
		['/editor/qm_1_a', true],
		['/editor/qm_1_a/', true],
		['/editor/qm_1_a/project-assets/images', true],
		['/editor', false],
		['/editor/', false],
		['/editor//maps', false],
		['/', false],
		['/play/qm_1_a', false]
	])('counts %s as a project route: %s', (path, expected) => {
		expect(isProjectRoute(path)).toBe(expected);
	});

	it('shows "Could not open asset pack: <message>" for a file it cannot read and still opens the others', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const shell = fakeShell({
			pathname: '/editor/qm_1_a',
			failures: {
				'/p/gone.qmpack': new Error('No such file or directory'),
				'/p/denied.qmpack': 'path not allowed: /p/denied.qmpack',
				'/p/odd.qmpack': { code: 13 }
			}
		});
		await handlePackPathList(
			['/p/first.qmpack', '/p/gone.qmpack', '/p/denied.qmpack', '/p/odd.qmpack', '/p/last.qmpack'],
			shell.deps
		);
		expect(shell.toasts).toEqual([
			'Could not open asset pack: No such file or directory',
			'Could not open asset pack: path not allowed: /p/denied.qmpack',
			'Could not open asset pack: [object Object]'
		]);
		expect(get(pendingQmpackImports).map((entry) => entry.file.name)).toEqual([
			'first.qmpack',
			'last.qmpack'
		]);
		expect(warn).toHaveBeenCalledTimes(3);
	});

	it('refuses a file larger than any pack from its size alone, without reading it', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const restoreLimits = setPackReadLimits({ maxUncompressedBytes: 1024 ** 3, maxEntries: 50_000 });
		onTestFinished(restoreLimits);
		const shell = fakeShell({ pathname: '/editor/qm_1_a' });
		const sizes: Record<string, number | null> = {
			'/p/huge.qmpack': 1.2e9,
			'/p/edge.qmpack': packFileBudget(),
			'/p/link.qmpack': null
		};
		shell.deps.fileSize = async (path) => sizes[path] ?? 10;
		await handlePackPathList(['/p/huge.qmpack', '/p/edge.qmpack', '/p/link.qmpack'], shell.deps);
		expect(packFileBudget()).toBe(1024 ** 3 + 50_000 * 1024);
		expect(shell.toasts).toEqual([
			'Could not open asset pack: the file is 1.1 GiB, more than a pack can be (1 GiB)'
		]);
		expect(shell.reads).toEqual(['/p/edge.qmpack', '/p/link.qmpack']);
		expect(get(pendingQmpackImports).map((entry) => entry.file.name)).toEqual(['edge.qmpack', 'link.qmpack']);
	});

	it.each([
		['a name alone', 'forest.qmpack'],
		['a path below the folder it was given in', 'packs/forest.qmpack'],
		['a path from the folder above', '../forest.qmpack']
	])('says a relative path (%s) must be absolute when it cannot be opened', async (_case, path) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const shell = fakeShell({ failures: { [path]: `forbidden path: ${path}` } });
		await handlePackPathList([path, 'C:\\p\\gone.qmpack'], {
			...shell.deps,
			readBytes: async (given) => {
				throw given === path ? `forbidden path: ${path}` : 'No such file or directory';
			}
		});
		expect(shell.toasts).toEqual([
			`Could not open asset pack: the path must be absolute: ${path}`,
			'Could not open asset pack: No such file or directory'
		]);
	});

	it('takes the oldest entry first, and null from an empty queue', async () => {
		await handlePackPathList(['/p/1.qmpack', '/p/2.qmpack'], fakeShell({ pathname: '/editor/x' }).deps);
		expect(takePendingAssetPackImport()?.file.name).toBe('1.qmpack');
		expect(takePendingAssetPackImport()?.file.name).toBe('2.qmpack');
		expect(takePendingAssetPackImport()).toBeNull();
	});
});

describe('the listener', () => {
	it('subscribes before it takes the start-up paths, so a hand-over in between is not lost', async () => {
		const shell = fakeShell({ pathname: '/editor/x' });
		shell.deps.takePending = vi.fn(async () => {
			// The subscription is in place when the host is asked, and a second launch hands a pack
			// over before the answer arrives.
			expect(shell.deps.listen).toHaveBeenCalledWith('qmpack-open-request', expect.any(Function));
			shell.deliver(['/p/late.qmpack']);
			return ['/p/start.qmpack', 7];
		});
		await initAssetPackOpenListener(shell.deps);
		await vi.waitFor(() => expect(get(pendingQmpackImports)).toHaveLength(2));
		expect(
			get(pendingQmpackImports)
				.map((entry) => entry.sourcePath)
				.sort()
		).toEqual(['/p/late.qmpack', '/p/start.qmpack']);

		// Later hand-overs keep arriving; a second start does nothing.
		shell.deliver(['/p/later.qmpack']);
		await vi.waitFor(() => expect(get(pendingQmpackImports)).toHaveLength(3));
		await initAssetPackOpenListener(shell.deps);
		expect(shell.deps.listen).toHaveBeenCalledTimes(1);
		expect(shell.deps.takePending).toHaveBeenCalledTimes(1);
	});

	it('in a plain browser subscribes to nothing and asks nothing', async () => {
		const shell = fakeShell();
		shell.deps.inShell = () => false;
		await initAssetPackOpenListener(shell.deps);
		expect(shell.deps.listen).not.toHaveBeenCalled();
		expect(shell.deps.takePending).not.toHaveBeenCalled();
		// Without the desktop shell's page object the live listener stays off too.
		await expect(initAssetPackOpenListener()).resolves.toBeUndefined();
		expect(get(pendingQmpackImports)).toEqual([]);
	});

	it('lets a failed subscription end the start-up with its rejection, and asks the host nothing', async () => {
		const shell = fakeShell();
		shell.deps.listen = vi.fn(async () => {
			throw 'event plug-in refused';
		});
		await expect(initAssetPackOpenListener(shell.deps)).rejects.toBe('event plug-in refused');
		expect(shell.deps.takePending).not.toHaveBeenCalled();
	});
});
