import { flushSync, mount, unmount } from 'svelte';
import { get, writable } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model/story';
import { toastStore } from '../toasts/toast-store.svelte';
import RecordingDialog from './testing/RecordingDialog.svelte';
import ProjectPageNav from './ProjectPageNav.svelte';
import ProjectWorkspaceLayout from './ProjectWorkspaceLayout.svelte';
import { resetWorkspaceSeams, setWorkspaceSeams, type PendingPackImport } from './workspace-seams';

const folder = 'qm_0000cafe_game';
const address = vi.hoisted(() => ({ path: '/editor/qm_0000cafe_game/settings' }));
const load = vi.hoisted(() => ({ result: null as unknown }));
const autosave = vi.hoisted(() => ({ started: [] as string[], destroyed: 0 }));

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$runtime/start-game', () => ({ restartGame: vi.fn(async () => {}) }));
vi.mock('$app/state', () => ({
	page: {
		get url() {
			return new URL('http://localhost' + address.path);
		},
		state: {}
	}
}));
vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));
vi.mock('./load-project', async (original) => ({
	...(await original<typeof import('./load-project')>()),
	loadProject: async () => load.result
}));
vi.mock('./autosave', async (original) => ({
	...(await original<typeof import('./autosave')>()),
	startAutosave: (target: string) => {
		autosave.started.push(target);
		return { flush: async () => {}, destroy: async () => void autosave.destroyed++ };
	}
}));

const story = {
	storyName: 'Game',
	metadata: { storyId: '0000cafe' },
	maps: [{ id: 'm1' }]
} as unknown as Story;
const settle = async () => {
	for (let i = 0; i < 5; i++) await Promise.resolve();
	flushSync();
};
/** A queue of handed-over packs whose `take` removes and answers the first. */
function packQueue(files: string[]) {
	const queue = writable<PendingPackImport[]>(files.map((file) => ({ file })));
	const take = vi.fn(() => {
		let first: PendingPackImport | null = null;
		queue.update(([head, ...rest]) => ((first = head ?? null), rest));
		return first;
	});
	return { queue, take, left: () => get(queue).map((entry) => entry.file) };
}
const navButton = (text: string) =>
	[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!;
const dialogs = () => [...document.querySelectorAll<HTMLElement>('[data-testid="recording-dialog"]')];

beforeEach(() => {
	localStorage.clear();
	address.path = `/editor/${folder}/settings`;
	load.result = { ok: true, story, migrated: false, repairs: [] };
	autosave.started = [];
	autosave.destroyed = 0;
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	resetWorkspaceSeams();
	toastStore.toasts.splice(0);
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

describe('project workspace layout', { timeout: 20_000 }, () => {
	it('offers the starter packs on the first open of a project only', async () => {
		setWorkspaceSeams({ starterAssetPacksDialog: RecordingDialog });
		let layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(autosave.started).toEqual([folder]);
		const [dialog] = dialogs();
		expect(dialog.dataset.newProject).toBe('true');

		dialog.querySelector('button')!.click();
		flushSync();
		expect(dialogs()).toEqual([]);
		expect(localStorage.getItem('qm-starter-packs-shown-0000cafe')).toBe('1');
		expect(toastStore.toasts.map((t) => [t.message, t.duration, t.actions?.map((a) => a.label)])).toEqual([
			['Starter assets can always be found in project settings.', 10000, ['Browse assets']]
		]);
		unmount(layout);
		expect(autosave.destroyed).toBe(1);

		layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(dialogs()).toEqual([]);
		unmount(layout);
	});

	it('makes no starter offer when there is no list to offer, and asks again on a later open', async () => {
		let offer = false;
		setWorkspaceSeams({ starterAssetPacksDialog: RecordingDialog, offerStarterPacks: () => offer });
		let layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(dialogs()).toEqual([]);
		expect(localStorage.getItem('qm-starter-packs-shown-0000cafe')).toBeNull();
		unmount(layout);

		offer = true;
		layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(dialogs().map((d) => d.dataset.newProject)).toEqual(['true']);
		unmount(layout);
	});

	it('tells in one toast what was repaired in the story it opened', async () => {
		load.result = { ok: true, story, migrated: false, repairs: ['"maps" was text.', 'Two maps had one id.'] };
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(toastStore.toasts.map((t) => t.message)).toEqual([
			'story.json needed repairs to open: "maps" was text. (and 1 more in the console)'
		]);
		unmount(layout);
	});

	it('offers handed-over packs one at a time, taking the next only once the dialog has closed', async () => {
		const queue = writable<PendingPackImport[]>([{ file: 'a.qmpack' }, { file: 'b.qmpack' }]);
		const take = vi.fn(() => {
			let first: PendingPackImport | null = null;
			queue.update(([head, ...rest]) => ((first = head ?? null), rest));
			return first;
		});
		setWorkspaceSeams({
			importAssetPackDialog: RecordingDialog,
			pendingPackImports: queue,
			takePendingPackImport: take
		});
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['a.qmpack']);

		// The queue changes while the dialog is open: nothing more is taken.
		queue.update((list) => [...list, { file: 'c.qmpack' }]);
		await settle();
		expect(take).toHaveBeenCalledTimes(1);

		dialogs()[0].querySelector('button')!.click();
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['b.qmpack']);
		expect(take).toHaveBeenCalledTimes(2);
		unmount(layout);
	});

	it('offers a handed-over pack only once the project has loaded', async () => {
		let finish: (result: unknown) => void = () => {};
		load.result = new Promise((resolve) => (finish = resolve));
		const { queue, take, left } = packQueue(['a.qmpack']);
		setWorkspaceSeams({
			importAssetPackDialog: RecordingDialog,
			pendingPackImports: queue,
			takePendingPackImport: take
		});
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		// Still loading: an asset added now would vanish when the story arrives.
		expect(dialogs()).toEqual([]);
		expect(take).not.toHaveBeenCalled();
		expect(left()).toEqual(['a.qmpack']);

		finish({ ok: true, story, migrated: false, repairs: [] });
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['a.qmpack']);
		expect(left()).toEqual([]);
		unmount(layout);
	});

	it('lets "Import pack" and "Browse assets" add nothing until the project has loaded', async () => {
		let finish: (result: unknown) => void = () => {};
		load.result = new Promise((resolve) => (finish = resolve));
		setWorkspaceSeams({ importAssetPackDialog: RecordingDialog, starterAssetPacksDialog: RecordingDialog });
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		const nav = mount(ProjectPageNav, { target: document.body });
		await settle();
		for (const text of ['Import pack', 'Browse assets']) {
			expect(navButton(text).disabled).toBe(true);
			navButton(text).click();
		}
		await settle();
		expect(dialogs()).toEqual([]);

		localStorage.setItem('qm-starter-packs-shown-0000cafe', '1');
		finish({ ok: true, story, migrated: false, repairs: [] });
		await settle();
		navButton('Import pack').click();
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['null']);
		unmount(nav);
		unmount(layout);
	});

	it('leaves handed-over packs queued over a project that failed to open', async () => {
		load.result = { ok: false, error: 'Failed to read project data. Please contact support.' };
		const { queue, take, left } = packQueue(['a.qmpack', 'b.qmpack']);
		setWorkspaceSeams({
			importAssetPackDialog: RecordingDialog,
			pendingPackImports: queue,
			takePendingPackImport: take
		});
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(document.body.textContent).toContain('Failed to Load Project');
		expect(dialogs()).toEqual([]);
		expect(take).not.toHaveBeenCalled();
		expect(left()).toEqual(['a.qmpack', 'b.qmpack']);
		unmount(layout);
	});

	it('keeps a pack handed over while "Import pack" is open queued until that dialog closes', async () => {
		const { queue, take, left } = packQueue([]);
		setWorkspaceSeams({
			importAssetPackDialog: RecordingDialog,
			pendingPackImports: queue,
			takePendingPackImport: take
		});
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		const nav = mount(ProjectPageNav, { target: document.body });
		await settle();
		navButton('Import pack').click();
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['null']);

		queue.set([{ file: 'a.qmpack' }]);
		await settle();
		// One import dialog at a time: the handed-over pack waits.
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['null']);
		expect(left()).toEqual(['a.qmpack']);

		dialogs()[0].querySelector('button')!.click();
		await settle();
		expect(dialogs().map((d) => d.dataset.file)).toEqual(['a.qmpack']);
		expect(left()).toEqual([]);
		unmount(nav);
		unmount(layout);
	});

	it('holds the starter offer of a new project until the handed-over packs have been offered', async () => {
		const queue = writable<PendingPackImport[]>([{ file: 'a.qmpack' }]);
		setWorkspaceSeams({
			importAssetPackDialog: RecordingDialog,
			starterAssetPacksDialog: RecordingDialog,
			pendingPackImports: queue,
			takePendingPackImport: () => {
				let first: PendingPackImport | null = null;
				queue.update(([head, ...rest]) => ((first = head ?? null), rest));
				return first;
			}
		});
		const layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(dialogs().map((d) => [d.dataset.file, d.dataset.newProject])).toEqual([['a.qmpack', 'false']]);

		dialogs()[0].querySelector('button')!.click();
		await settle();
		expect(dialogs().map((d) => [d.dataset.file, d.dataset.newProject])).toEqual([['null', 'true']]);
		unmount(layout);
	});

	it('swallows Ctrl+S and Cmd+S once loaded, and shows the failure page without starting the autosave', async () => {
		let layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		for (const modifier of [{ ctrlKey: true }, { metaKey: true }]) {
			const event = new KeyboardEvent('keydown', { key: 's', cancelable: true, ...modifier });
			document.dispatchEvent(event);
			expect(event.defaultPrevented).toBe(true);
		}
		unmount(layout);

		load.result = {
			ok: false,
			error: 'Failed to read project data. Please contact support.',
			reason: 'story.json is not valid JSON: <b>nope</b>'
		};
		layout = mount(ProjectWorkspaceLayout, { target: document.body });
		await settle();
		expect(document.body.textContent).toContain('Failed to Load Project');
		expect(document.querySelector('[data-testid="project-load-error"]')!.textContent).toBe(
			'Failed to read project data. Please contact support.'
		);
		// The reason comes from the file: shown as text.
		expect(document.querySelector('[data-testid="project-load-reason"]')!.textContent).toBe(
			'story.json is not valid JSON: <b>nope</b>'
		);
		expect(autosave.started).toEqual([folder]);
		const event = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
		document.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(false);
		unmount(layout);
	});
});
