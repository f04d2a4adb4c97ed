/// <reference types="node" />
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import JSZip from 'jszip';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import type { MakerProjectContent } from '../pack-format';
import { parseAssetPack } from '../pack-reader';
import {
	chooseBrowserDestination,
	chooseDesktopDestination,
	isSavingPack,
	packFileBaseName,
	saveAssetPackToFile,
	type PackDestination
} from './save-pack';

const project = (name: string, images: unknown[] = []): MakerProjectContent => ({
	meta: { name },
	assets: { images }
});
const messages = () => toastStore.toasts.map((toast) => toast.message);

beforeEach(() => {
	toastStore.toasts.length = 0;
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('packFileBaseName', () => {
	it.each([
		['My Cool Pack!', 'my-cool-pack'],
		['', 'asset-pack'],
		['  !!!  ', 'asset-pack'],
		['Été 2.0_final', 't-2.0_final'],
		['a -- b', 'a-b'],
		['../../etc/passwd', '..-..-etc-passwd']
	])('%j gives %j', (name, base) => {
		expect(packFileBaseName(name)).toBe(base);
	});
});

describe('saveAssetPackToFile', () => {
	function memoryDestination() {
		const written: Blob[] = [];
		const destination: PackDestination = { write: async (blob) => void written.push(blob) };
		return { written, destination };
	}

	it('writes the pack under its file name, then says "Pack exported."', async () => {
		const { written, destination } = memoryDestination();
		const choose = vi.fn(async () => destination);
		expect(await saveAssetPackToFile(project('My Cool Pack!'), choose)).toBe('saved');
		expect(choose).toHaveBeenCalledWith('my-cool-pack.qmpack');
		const zip = await JSZip.loadAsync(await written[0].arrayBuffer());
		expect(JSON.parse(await zip.file('pack.json')!.async('string')).name).toBe('My Cool Pack!');
		expect(messages()).toEqual(['Pack exported.']);
	});

	it('reports skipped files as warnings', async () => {
		const { destination } = memoryDestination();
		const images = [
			{ id: 'a', name: 'A', url: 'asset/gone.png' },
			{ id: 'b', name: 'B', url: 'asset/gone-too.png' }
		];
		await saveAssetPackToFile(project('P', images), async () => destination);
		expect(messages()).toEqual(['Exported with 2 warning(s). Missing files were skipped.']);
	});

	it('a cancel says nothing and leaves Save usable; a failed write says so and nothing else', async () => {
		expect(await saveAssetPackToFile(project('P'), async () => null)).toBe('cancelled');
		expect(messages()).toEqual([]);
		expect(isSavingPack()).toBe(false);
		const failing: PackDestination = {
			write: async () => {
				throw new Error('No space left on device');
			}
		};
		expect(await saveAssetPackToFile(project('P'), async () => failing)).toBe('failed');
		expect(messages()).toEqual(['Export failed: No space left on device']);
		expect(isSavingPack()).toBe(false);
	});

	it('runs one save at a time', async () => {
		let answer!: (destination: PackDestination | null) => void;
		const first = saveAssetPackToFile(project('P'), () => new Promise((resolve) => (answer = resolve)));
		expect(isSavingPack()).toBe(true);
		expect(await saveAssetPackToFile(project('P'), async () => null)).toBe('busy');
		answer(null);
		expect(await first).toBe('cancelled');
		expect(isSavingPack()).toBe(false);
	});

	it('a download says it started, not that the pack was written', async () => {
		const clicks: string[] = [];
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
			clicks.push(this.download);
		});
		expect(await saveAssetPackToFile(project(''), chooseBrowserDestination)).toBe('downloaded');
		expect(clicks).toEqual(['asset-pack.qmpack']);
		expect(messages()).toEqual(['Download of asset-pack.qmpack started.']);
	});
});

describe('saving on the desktop and with the save picker', () => {
	let fake: FakeShell | null = null;
	afterEach(async () => {
		await fake?.dispose();
		fake = null;
		delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
	});

	it('the shell save dialog chooses the file; its cancel is no failure', async () => {
		fake = await installFakeShell();
		const path = join(fake.home, 'packs', 'forest.qmpack');
		await import('node:fs/promises').then((fs) => fs.mkdir(join(fake!.home, 'packs')));
		fake.answerSaveDialog(path, null);
		expect(await saveAssetPackToFile(project('Forest'), chooseDesktopDestination)).toBe('saved');
		const zip = await JSZip.loadAsync(await readFile(path));
		expect(Object.keys(zip.files)).toEqual(['pack.json']);
		expect(fake.callsOf('plugin:dialog|save')[0].args).toMatchObject({
			defaultPath: 'forest.qmpack',
			filters: [{ name: 'Asset Pack', extensions: ['qmpack'] }]
		});
		expect(await saveAssetPackToFile(project('Forest'), chooseDesktopDestination)).toBe('cancelled');
		expect(messages()).toEqual(['Pack exported.']);
	});

	it.each([
		['forest', 'forest.qmpack'],
		['Forest.QMPACK', 'Forest.QMPACK'],
		['forest.zip', 'forest.zip.qmpack']
	])(
		'a name typed as %j in the shell save dialog is written as %j, a pack the program opens',
		async (typed, written) => {
			fake = await installFakeShell();
			fake.answerSaveDialog(join(fake.home, typed));
			expect(await saveAssetPackToFile(project('Forest'), chooseDesktopDestination)).toBe('saved');
			const fs = await import('node:fs/promises');
			expect(await fs.readdir(fake.home)).toContain(written);
			const bytes = await readFile(join(fake.home, written));
			const pack = await parseAssetPack(new File([bytes], written));
			expect(pack.manifest.name).toBe('Forest');
		}
	);

	it('the browser save picker: an abort is a cancel, another error a failure', async () => {
		const picker = vi.fn(async () => {
			throw new DOMException('The user aborted a request.', 'AbortError');
		});
		(window as unknown as Record<string, unknown>).showSaveFilePicker = picker;
		expect(await saveAssetPackToFile(project('P'), chooseBrowserDestination)).toBe('cancelled');
		expect(picker).toHaveBeenCalledWith({
			suggestedName: 'p.qmpack',
			types: [{ description: 'Asset Pack', accept: { 'application/zip': ['.qmpack'] } }]
		});
		picker.mockImplementation(async () => {
			throw new DOMException('Not allowed', 'SecurityError');
		});
		expect(await saveAssetPackToFile(project('P'), chooseBrowserDestination)).toBe('failed');
		expect(messages()).toEqual(['Export failed: Not allowed']);
	});
});
