import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pngFrom } from '../../../scripts/lib/pixels.mjs';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { handZip, manifestText } from '../testing/hand-zip';
import { exportAssetPack } from '../pack-writer';
import ImportAssetPackDialog from './ImportAssetPackDialog.svelte';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const png = pngFrom(2, 2, () => [200, 40, 40, 255]);

async function packFile(name: string, packName: string): Promise<File> {
	const { blob } = await exportAssetPack(
		{
			meta: { name: packName, author: 'Ann', description: 'Trees and rocks.' },
			assets: { images: [{ id: 'image-rock', name: 'Rock', url: 'rock.png' }] }
		},
		{ readFile: async () => png }
	);
	return new File([blob], name);
}

let dialog: ReturnType<
	typeof mount<
		Record<string, never>,
		{ open(): void; openWithFile(file: File): Promise<void>; isOpen(): boolean }
	>
> | null = null;

beforeEach(() => {
	// The test page has no modal support of its own worth relying on: open and close toggle `open`.
	HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
		this.open = true;
	};
	HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
		if (!this.open) return;
		this.open = false;
		this.dispatchEvent(new Event('close'));
	};
});
afterEach(() => {
	if (dialog) unmount(dialog);
	dialog = null;
	vi.useRealTimers();
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

const shown = () => document.querySelector('[data-testid="import-asset-pack-dialog"]')!;
const title = () => shown().querySelector('[data-testid="pack-title"]')?.textContent ?? null;
const error = () => shown().querySelector('[data-testid="import-pack-error"]')?.textContent ?? null;

function choose(file: File) {
	const input = shown().querySelector<HTMLInputElement>('input[type="file"]')!;
	Object.defineProperty(input, 'files', { value: [file], configurable: true });
	input.dispatchEvent(new Event('change', { bubbles: true }));
}

describe('the import dialog', () => {
	it('reads a handed-over file into the browser, and after closing returns to its upload state', async () => {
		dialog = mount(ImportAssetPackDialog, { target: document.body }) as typeof dialog;
		flushSync();
		expect(dialog!.isOpen()).toBe(false);

		await dialog!.openWithFile(await packFile('Forest.QMPACK', 'Forest Pack'));
		flushSync();
		expect(dialog!.isOpen()).toBe(true);
		expect(title()).toBe('Forest Pack');
		expect(shown().textContent).toContain('Trees and rocks.');
		expect(shown().querySelectorAll('[data-testid="pack-asset-card"]')).toHaveLength(1);

		vi.useFakeTimers();
		shown().querySelector<HTMLButtonElement>('.modal-box > div:last-child button')!.click();
		flushSync();
		expect(dialog!.isOpen()).toBe(false);
		// The closing dialog keeps its content for a moment.
		vi.advanceTimersByTime(999);
		flushSync();
		expect(title()).toBe('Forest Pack');
		vi.advanceTimersByTime(1);
		flushSync();
		expect(title()).toBeNull();
		expect(shown().textContent).toContain('Import asset pack');
	});

	it('refuses a file that is not a .qmpack with its line and stays ready for another', async () => {
		dialog = mount(ImportAssetPackDialog, { target: document.body }) as typeof dialog;
		flushSync();
		dialog!.open();
		flushSync();
		expect(dialog!.isOpen()).toBe(true);
		expect(shown().textContent).toContain('Drop your asset pack (.qmpack)');
		vi.spyOn(console, 'warn').mockImplementation(() => {});

		choose(await packFile('forest.zip', 'Forest Pack'));
		await vi.waitFor(() => expect(error()).toBe('Import failed: select a .qmpack file.'));
		expect(title()).toBeNull();

		choose(await packFile('cave.qmpack', 'Cave Pack'));
		await vi.waitFor(() => expect(title()).toBe('Cave Pack'));
		expect(error()).toBeNull();
	});

	it('opened again at once shows its upload state, not the pack it was closed with', async () => {
		dialog = mount(ImportAssetPackDialog, { target: document.body }) as typeof dialog;
		flushSync();
		await dialog!.openWithFile(await packFile('a.qmpack', 'First Pack'));
		flushSync();
		shown().querySelector<HTMLButtonElement>('.modal-box > div:last-child button')!.click();
		dialog!.open();
		flushSync();
		expect(dialog!.isOpen()).toBe(true);
		expect(title()).toBeNull();

		// A second pack handed over while one is shown replaces it.
		await dialog!.openWithFile(await packFile('b.qmpack', 'Second Pack'));
		flushSync();
		expect(title()).toBe('Second Pack');
	});

	it('tells in one line what the pack left out: a reference from "/" and a field nested too deep', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const deep = '['.repeat(200) + ']'.repeat(200);
		const text = manifestText({
			images: [
				{ id: 'image-rock', name: 'Rock', url: 'images/rock.png', extra: '@deep@' },
				{ id: 'image-root', name: 'Root', url: '/images/rock.png' }
			]
		}).replace('"@deep@"', deep);
		const bytes = handZip([
			{ name: 'images/rock.png', data: 'rock' },
			{ name: 'pack.json', data: text }
		]);
		dialog = mount(ImportAssetPackDialog, { target: document.body }) as typeof dialog;
		flushSync();
		await dialog!.openWithFile(new File([bytes as Uint8Array<ArrayBuffer>], 'rocks.qmpack'));
		flushSync();
		expect(shown().querySelectorAll('[data-testid="pack-asset-card"]')).toHaveLength(2);
		expect(toastStore.toasts.map((toast) => toast.message)).toEqual([
			'Some of this pack was left out: images "image-rock": left out "extra", which holds data nested more than 160 levels deep. (and 1 more in the console)'
		]);
		expect(vi.mocked(console.warn).mock.calls.map((call) => call[1])).toEqual([
			'images "image-rock": left out "extra", which holds data nested more than 160 levels deep.',
			'images "image-root": a file reference names no file inside the pack and is left out.'
		]);
		toastStore.toasts.splice(0);
	});
});
