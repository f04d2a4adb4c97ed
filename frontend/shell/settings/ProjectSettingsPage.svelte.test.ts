/**
 * The settings page's folder work on the desktop storage back-end (the fake shell's temporary
 * folder), with the workspace's real autosave: renames and deletes never let a save make the old
 * folder again.
 */
import { existsSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Story } from '$model/story';
import { installFakeShell, type FakeShell } from '../fake-shell';
import type { FolderWorkDeps } from './project-actions';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));

let fake: FakeShell;
// Loaded after the fake shell is on the page, so the storage facade picks the desktop back-end.
let Page: Component<{ deps?: Partial<FolderWorkDeps> }>;
let stores: typeof import('$model/stores/story-store');
let autosaves: typeof import('../workspace/autosave');
let toasts: typeof import('../toasts/toast-store.svelte');

beforeAll(async () => {
	fake = await installFakeShell();
	Page = (await import('./ProjectSettingsPage.svelte')).default as typeof Page;
	stores = await import('$model/stores/story-store');
	autosaves = await import('../workspace/autosave');
	toasts = await import('../toasts/toast-store.svelte');
	// No example project here: the delete section shows for every project.
	(await import('../hub/example-project')).setExampleArchiveFetch(
		async () => new Response(null, { status: 404 })
	);
	// Compiling the page and its widgets takes a while on a busy machine.
}, 60_000);
afterAll(async () => {
	await fake?.dispose();
});

let count = 0;
let folder = '';
let page: ReturnType<typeof mount> | null = null;
let autosave: import('../workspace/autosave').Autosave | null = null;
let reloads: string[] = [];
let navigations: string[] = [];
let callsBefore = 0;
const callsOf = (command: string) => fake.calls.slice(callsBefore).filter((call) => call.command === command);

const projectDir = (name: string) => `${fake.appLocalData}/projects/${name}`;
const readStory = async (name: string) =>
	JSON.parse(await readFile(`${projectDir(name)}/story.json`, 'utf8'));
const settle = async (ms = 0) => {
	await new Promise((resolve) => setTimeout(resolve, ms));
	flushSync();
};

async function open(name: string) {
	folder = name;
	const story = { storyName: 'Old Name', storyDescription: '', metadata: { storyId: 'abcd0123' }, maps: [] };
	if (name.startsWith('qm_')) {
		await mkdir(projectDir(name), { recursive: true });
		await writeFile(`${projectDir(name)}/story.json`, JSON.stringify(story));
	}
	stores.storyStore.set(story as unknown as Story);
	autosave = autosaves.startAutosave(name);
	reloads = [];
	navigations = [];
	callsBefore = fake.calls.length;
	page = mount(Page, {
		target: document.body,
		context: new Map<unknown, unknown>([['folder_name', name]]),
		props: {
			deps: {
				autosave: () => autosave,
				reload: (path: string) => reloads.push(path),
				navigate: (path: string) => navigations.push(path)
			}
		}
	});
	flushSync();
}

function field(placeholder: string) {
	const input = document.querySelector<HTMLInputElement | HTMLTextAreaElement>(
		`[placeholder="${placeholder}"]`
	);
	if (!input) throw new Error(`no field "${placeholder}"`);
	return input;
}

function commit(placeholder: string, value: string) {
	const input = field(placeholder);
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	input.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

async function confirmDelete() {
	const section = await vi.waitFor(() => {
		const found = document.querySelector('[data-testid="delete-project-section"]');
		if (!found) throw new Error('no delete section yet');
		return found;
	});
	section.querySelector<HTMLButtonElement>('button.btn')!.click();
	const confirm = [...section.querySelectorAll<HTMLButtonElement>('dialog button')].find(
		(button) => button.textContent?.trim() === 'Delete project'
	)!;
	confirm.click();
	flushSync();
}

beforeEach(() => {
	count++;
	toasts.toastStore.toasts.splice(0);
	vi.spyOn(console, 'log').mockImplementation(() => {});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
	// happy-dom's dialog lacks showModal in some versions.
	HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
		this.open = true;
	};
});
afterEach(async () => {
	if (page) unmount(page);
	page = null;
	await autosave?.destroy();
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

describe('renaming the project folder', { timeout: 20_000 }, () => {
	it('moves the folder with every edit, reloads at the new settings, and the old folder never comes back', async () => {
		await open(`qm_0000ab0${count}_old-name`);
		const renamed = `qm_0000ab0${count}_new-name`;
		// A first edit opens the quiet window: the next one waits in it when the rename starts.
		commit('Tell players what this story is about.', 'first');
		await settle(50);
		commit('Tell players what this story is about.', 'A haunted house.');

		const held = fake.pause('plugin:fs|rename');
		commit('Give your story a name', 'New Name!');
		await held.reached;
		// An edit while the folder moves goes into the new folder.
		stores.editStory((story) => void (story.storyDescription = 'written while moving'));
		held.release();
		await vi.waitFor(() => expect(reloads).toEqual([`/editor/${renamed}/settings`]));

		expect(existsSync(projectDir(folder))).toBe(false);
		expect(await readStory(renamed)).toMatchObject({
			storyName: 'New Name!',
			storyDescription: 'written while moving'
		});
		// Later edits and the page leaving (pagehide flush, destroy) write only the new folder.
		stores.editStory((story) => void (story.storyDescription = 'after'));
		await settle(1200);
		await autosave!.destroy();
		expect(existsSync(projectDir(folder))).toBe(false);
		expect((await readStory(renamed)).storyDescription).toBe('after');
		expect(callsOf('plugin:fs|rename')).toHaveLength(1);
	});

	it('a name with the same slug saves the name and renames nothing', async () => {
		await open(`qm_0000ab0${count}_old-name`);
		commit('Give your story a name', '  OLD name ');
		await settle(50);
		await autosave!.flush();
		expect(reloads).toEqual([]);
		expect(callsOf('plugin:fs|rename')).toEqual([]);
		expect((await readStory(folder)).storyName).toBe('  OLD name ');
		expect(toasts.toastStore.toasts).toEqual([]);
	});
});

describe('the project folder', () => {
	it('is shown read-only and opened through the shell', async () => {
		await open(`qm_0000ab0${count}_shown`);
		const shown = document.querySelector<HTMLInputElement>('[data-testid="project-folder"]')!;
		expect([shown.value, shown.readOnly]).toEqual([folder, true]);
		const button = [...document.querySelectorAll('button')].find((b) =>
			b.textContent?.includes('Open folder')
		)!;
		button.click();
		await vi.waitFor(() => expect(fake.opened).toContain(projectDir(folder)));
	});
});

describe('the game size', () => {
	it('says when a size is drawn smaller than it is, and how small', async () => {
		await open(`qm_0000ab0${count}_sized`);
		const sizeField = (name: string) => {
			const label = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === name)!;
			return document.getElementById(label.htmlFor) as HTMLInputElement;
		};
		const enter = (name: string, value: string) => {
			const input = sizeField(name);
			input.value = value;
			input.dispatchEvent(new Event('change', { bubbles: true }));
			flushSync();
		};
		const note = () => document.querySelector('[data-testid="game-size-reduced"]')?.textContent ?? null;
		expect(note()).toBeNull();
		enter('Width', '4096');
		enter('Height', '4096');
		expect(note()).toBe(
			'The game size 4096 × 4096 is drawn at 1517 × 1517: more pixels than 1920 × 1200 would stop the ' +
				'editor answering. The game shows the same, less sharply.'
		);
		enter('Height', '1200');
		enter('Width', '1920');
		expect(note()).toBeNull();
	});
});

describe('deleting the project', { timeout: 20_000 }, () => {
	it('removes the folder, lands on the hub, and a pending edit never makes it again', async () => {
		await open(`qm_0000ab0${count}_doomed`);
		commit('Tell players what this story is about.', 'one');
		await settle(20);
		commit('Tell players what this story is about.', 'pending in the window');
		await confirmDelete();
		await vi.waitFor(() => expect(navigations).toEqual(['/editor']));
		expect(existsSync(projectDir(folder))).toBe(false);

		stores.editStory((story) => void (story.storyName = 'edited after'));
		await autosave!.flush();
		await settle(1200);
		await autosave!.destroy();
		expect(existsSync(projectDir(folder))).toBe(false);
	});

	it.each(['', '.', '..', 'qm_0000abcd_a/b'])(
		'refuses to delete or rename the folder "%s" from the address and says why',
		async (name) => {
			await open(name);
			await confirmDelete();
			await vi.waitFor(() => expect(navigations).toEqual(['/editor']));
			expect(toasts.toastStore.toasts.map((t) => t.message)).toEqual([
				expect.stringMatching(/^Could not delete the project: Invalid (project folder|folder) name/)
			]);

			toasts.toastStore.toasts.splice(0);
			commit('Give your story a name', 'Another');
			await vi.waitFor(() => expect(toasts.toastStore.toasts).toHaveLength(1));
			expect(toasts.toastStore.toasts[0].message).toMatch(/^Could not rename the project folder: Invalid/);
			expect(reloads).toEqual([]);
			expect(callsOf('plugin:fs|remove')).toEqual([]);
			expect(callsOf('plugin:fs|rename')).toEqual([]);
		}
	);
});
