import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setAssetFileStorage, uploadAsset } from '$assets/registry/asset-files';
import { pictureHeader } from '$assets/registry/testing/picture-headers';
import { baseFileName, resetAssetAccess, setAssetAccess } from './asset-access';
import FsImg from './FsImg.svelte';
import ImageUploadField from './ImageUploadField.svelte';
import NumberInput from './NumberInput.svelte';
import { parseNumberEntry } from './number-entry';
import RadioGroup from './RadioGroup.svelte';
import TextInput from './TextInput.svelte';

const mounted: ReturnType<typeof mount>[] = [];
function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target, props }));
	flushSync();
	return target;
}

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
	resetAssetAccess();
	vi.restoreAllMocks();
});

function change(input: HTMLInputElement, value: string) {
	input.value = value;
	input.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

describe('NumberInput', () => {
	it.each([
		['12', 12],
		[' -3.5 ', -3.5],
		['1e3', 1000],
		['', null],
		['   ', null],
		['abc', null],
		['Infinity', null]
	])('reads %j as %j', (text, expected) => {
		expect(parseNumberEntry(text)).toBe(expected);
	});

	it('hands on numbers and never NaN from an empty or invalid entry', () => {
		const onchange = vi.fn();
		const target = render(NumberInput, { value: 4, onchange });
		const input = target.querySelector('input')!;
		change(input, '7');
		change(input, '');
		expect(onchange.mock.calls).toEqual([[7]]);
		expect(input.value).toBe('7');
	});

	it('shows 0 without a value', () => {
		const target = render(NumberInput, {});
		expect(target.querySelector('input')!.value).toBe('0');
	});
});

describe('TextInput', () => {
	it('clears a clearable field, reports empty text and refocuses the input', () => {
		const onchange = vi.fn();
		const target = render(TextInput, { value: 'forest', clearable: true, onchange });
		const input = target.querySelector('input')!;
		expect(input.classList.contains('qm-clearable-search')).toBe(true);
		target.querySelector<HTMLButtonElement>('button[aria-label="Clear input"]')!.click();
		flushSync();
		expect(onchange).toHaveBeenCalledWith('');
		expect(input.value).toBe('');
		expect(document.activeElement).toBe(input);
		expect(target.querySelector('button[aria-label="Clear input"]')).toBeNull();
	});
});

describe('RadioGroup', () => {
	it('gives each unnamed group its own name', () => {
		const options = [
			{ label: 'A', value: 'a' },
			{ label: 'B', value: 'b' }
		];
		const first = render(RadioGroup, { options, value: 'a' });
		const second = render(RadioGroup, { options, value: 'a' });
		const nameOf = (target: HTMLElement) => target.querySelector('input')!.name;
		expect(nameOf(first)).toMatch(/^radio-group-[0-9a-z]{6}$/);
		expect(nameOf(second)).toMatch(/^radio-group-[0-9a-z]{6}$/);
		expect(nameOf(first)).not.toBe(nameOf(second));
		expect(first.querySelector('input')!.getAttribute('aria-label')).toBe('A');
	});
});

describe('ImageUploadField', () => {
	it.each([
		['hero.sheet.png', 'hero.sheet'],
		['.hidden', '.hidden'],
		['noext', 'noext']
	])('names %s after its file as %s', (name, expected) => {
		expect(baseFileName(name)).toBe(expected);
	});

	async function dropFile(target: HTMLElement, name: string) {
		const zone = target.querySelector('[data-testid="file-drop-zone"]')!;
		const drop = new Event('drop', { bubbles: true, cancelable: true });
		Object.defineProperty(drop, 'dataTransfer', { value: { files: [new File(['x'], name)] } });
		zone.dispatchEvent(drop);
		await vi.waitFor(() => {
			flushSync();
			if (target.querySelector('.loading')) throw new Error('still uploading');
		});
	}

	/** Props whose `fileSrc` binding is seen from outside, as a parent's `bind:fileSrc` would. */
	function boundFileSrc(initial: string) {
		const writes: string[] = [];
		let value = initial;
		return {
			writes,
			props: {
				get fileSrc() {
					return value;
				},
				set fileSrc(next: string) {
					writes.push(next);
					value = next;
				}
			}
		};
	}

	it.each([
		['a failing upload', () => Promise.reject(new Error('disk full'))],
		['an upload without a reference', () => Promise.resolve(null)]
	])('shows the error line after %s and keeps fileSrc', async (_name, upload) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		setAssetAccess({ uploadAsset: upload, loadAssetUrl: async () => null });
		const onUpload = vi.fn();
		const bound = boundFileSrc('image-old-tree.png');
		const target = render(ImageUploadField, Object.assign(bound.props, { onUpload }) as never);
		Array.from(target.querySelectorAll('button'))
			.find((b) => b.textContent?.trim() === 'Replace asset')!
			.click();
		flushSync();
		await dropFile(target, 'tree.png');
		expect(target.textContent).toContain('There was an error uploading this asset.');
		expect(onUpload).not.toHaveBeenCalled();
		expect(bound.writes).toEqual([]);
		expect(bound.props.fileSrc).toBe('image-old-tree.png');
	});

	it('names the size of a picture too large for the game, and writes nothing', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = { listAssets: vi.fn(async () => []), writeAsset: vi.fn(async () => {}) };
		const restoreStorage = setAssetFileStorage(storage);
		setAssetAccess({
			uploadAsset: (folder, file) => uploadAsset(folder ?? 'qm_1_a', file),
			loadAssetUrl: async () => null
		});
		const onUpload = vi.fn();
		const target = render(ImageUploadField, { onUpload });
		const zone = target.querySelector('[data-testid="file-drop-zone"]')!;
		const drop = new Event('drop', { bubbles: true, cancelable: true });
		const file = new File([pictureHeader('png', 40000, 40000)], 'huge.png', { type: 'image/png' });
		Object.defineProperty(drop, 'dataTransfer', { value: { files: [file] } });
		zone.dispatchEvent(drop);
		await vi.waitFor(() => {
			flushSync();
			if (!target.querySelector('.text-error')) throw new Error('no message yet');
		});
		expect(target.querySelector('.text-error')!.textContent).toBe(
			'The picture is 40000 × 40000 pixels; the game can draw pictures up to 8192 × 8192.'
		);
		expect(storage.writeAsset).not.toHaveBeenCalled();
		expect(onUpload).not.toHaveBeenCalled();
		restoreStorage();
	});

	it('stores the reference and reports it with the base name', async () => {
		const uploadAsset = vi.fn(async (_folder: string | undefined, _file: File) => 'image-abc-tree.png');
		setAssetAccess({ uploadAsset, loadAssetUrl: async () => null });
		const onUpload = vi.fn();
		const bound = boundFileSrc('');
		const target = render(ImageUploadField, Object.assign(bound.props, { onUpload }) as never);
		await dropFile(target, 'tree.png');
		expect(bound.writes).toEqual(['image-abc-tree.png']);
		expect(onUpload).toHaveBeenCalledWith('image-abc-tree.png', 'tree');
		expect(uploadAsset.mock.calls[0][1]).toBeInstanceOf(File);
		await vi.waitFor(() => {
			flushSync();
			expect(target.querySelector('img')?.getAttribute('src')).toBe('image-abc-tree.png');
		});
		expect(target.textContent).toContain('Replace asset');
	});
});

describe('FsImg', () => {
	const srcOf = (target: HTMLElement) => target.querySelector('img')?.getAttribute('src');

	it.each([
		['a resolved URL', async () => 'blob:asset-1', 'blob:asset-1'],
		['no URL (falls back to the reference)', async () => null, 'image-1-tree.png']
	])('shows %s', async (_name, loadAssetUrl, expected) => {
		setAssetAccess({ loadAssetUrl });
		const target = render(FsImg, { src: 'image-1-tree.png', alt: 'Tree' });
		await vi.waitFor(() => {
			flushSync();
			expect(srcOf(target)).toBe(expected);
		});
		expect(target.querySelector('img')!.classList.contains('pixelated')).toBe(true);
	});

	it('logs a failed resolution and falls back to the reference', async () => {
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		setAssetAccess({ loadAssetUrl: () => Promise.reject(new Error('gone')) });
		const target = render(FsImg, { src: 'image-1-tree.png' });
		await vi.waitFor(() => {
			flushSync();
			expect(srcOf(target)).toBe('image-1-tree.png');
		});
		expect(logged.mock.calls[0][0]).toBe('FsImg load failed:');
	});

	it('says "Image not found" without a reference', () => {
		const target = render(FsImg, {});
		expect(target.textContent).toContain('Image not found');
	});
});
