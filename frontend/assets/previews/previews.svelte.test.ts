import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installGameSeams } from '$runtime/game-seams';
import { installFakeImage, registerFakeImage } from '../testing/fake-image';
import type { AssetPreview } from './asset-preview';
import AnimationStripPreview from './AnimationStripPreview.svelte';
import AssetThumbnail from './AssetThumbnail.svelte';
import AudioPreviewButton from './AudioPreviewButton.svelte';
import { cssUrl, stripBoxSize, stripFrameCount, tileBoxSize } from './preview-layout';

let apps: ReturnType<typeof mount>[] = [];
let restoreSeams = () => {};

beforeEach(() => {
	installFakeImage();
	restoreSeams = installGameSeams({
		projectAssets: {
			activeProjectFolder: () => 'qm_1_a',
			listAssetFiles: async () => [],
			collectUsedAssetRefs: () => [],
			getAssetUrl: async (folder, reference) =>
				reference === 'gone.png' ? null : `asset://${folder}/${reference}`
		}
	});
	registerFakeImage('asset://qm_1_a/walk.png', 64, 16);
	registerFakeImage('asset://qm_1_a/still.png', 16, 16);
});

afterEach(() => {
	apps.forEach((app) => unmount(app));
	apps = [];
	restoreSeams();
	document.body.innerHTML = '';
	vi.useRealTimers();
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

async function settle() {
	for (let i = 0; i < 3; i++) {
		await tick();
		await Promise.resolve();
		await new Promise((done) => queueMicrotask(() => done(undefined)));
	}
	flushSync();
}

function render<Props extends Record<string, unknown>>(
	component: Component<Props>,
	props: Props,
	host?: HTMLElement
) {
	const target = host ?? document.createElement('div');
	if (!host) document.body.appendChild(target);
	apps.push(mount(component, { target, props, context: new Map([['folder_name', 'qm_1_a']]) }));
	flushSync();
	return target;
}

const hover = (element: Element, over: boolean) =>
	element.dispatchEvent(new MouseEvent(over ? 'mouseenter' : 'mouseleave'));

describe('preview arithmetic', () => {
	it.each([
		[64, 16, 4],
		[63, 16, 3],
		[8, 16, 1],
		[0, 16, 1],
		[64, 0, 64],
		[64, -5, 64],
		[NaN, 16, 1]
	])('a strip %d px wide with %d px frames has %d frames', (width, frame, frames) => {
		expect(stripFrameCount(width, frame)).toBe(frames);
	});

	it.each([
		['twice the frame without a container', 16, 24, null, { width: 32, height: 48 }],
		['as wide as a square container allows', 16, 16, { width: 40, height: 40 }, { width: 40, height: 40 }],
		[
			'a tall frame is held by the container height',
			16,
			32,
			{ width: 40, height: 40 },
			{ width: 20, height: 40 }
		],
		[
			'an unmeasured container counts as twice the frame',
			16,
			16,
			{ width: 0, height: 0 },
			{ width: 32, height: 32 }
		],
		['never narrower than 1 px', 16, 16, { width: 0.2, height: 50 }, { width: 1, height: 1 }],
		['a huge frame is capped', 1e9, 1e9, null, { width: 4096, height: 4096 }]
	])('a strip box: %s', (_name, frameWidth, frameHeight, container, expected) => {
		expect(stripBoxSize(frameWidth, frameHeight, container)).toEqual(expected);
	});

	it('quotes a URL so that nothing in it ends the CSS value', () => {
		expect(cssUrl('asset://localhost/%2Fa%20b.png')).toBe('url("asset://localhost/%2Fa%20b.png")');
		expect(cssUrl('x") ; background: red; ("')).toBe('url("x\\") ; background: red; (\\"")');
		expect(cssUrl('a\\b\nc')).toBe('url("a\\\\bc")');
	});

	it.each([
		[16, 16, 3, 3, 2, { width: 96, height: 96, scale: 2 }],
		[16, 16, 1, 1, 1, { width: 16, height: 16, scale: 1 }],
		[16.7, 16, 1, 1, 0, { width: 16, height: 16, scale: 1 }],
		[0, -1, 2.9, 0, -3, { width: 2, height: 1, scale: 1 }]
	])('tiles of %d × %d, %d × %d at scale %d', (w, h, cols, rows, scale, expected) => {
		expect(tileBoxSize(w, h, cols, rows, scale)).toEqual(expected);
	});
});

describe('AnimationStripPreview', () => {
	function strip(extra: Record<string, unknown> = {}) {
		const container = document.createElement('div');
		container.className = 'group/preview-container';
		const parent = document.createElement('div');
		container.appendChild(parent);
		document.body.appendChild(container);
		render(
			AnimationStripPreview as Component<Record<string, unknown>>,
			{ src: 'walk.png', frameWidth: 16, frameHeight: 16, frameRate: 4, ...extra },
			parent
		);
		const box = () => container.querySelector<HTMLElement>('[data-testid="animation-strip-preview"]')!;
		return { container, box };
	}

	it('a 64 px strip of 16 px frames shows each of its 4 frames for 250 ms while hovered, and its first at rest', async () => {
		vi.useFakeTimers();
		const { container, box } = strip();
		await settle();
		expect(box().dataset.frames).toBe('4');
		expect(box().style.backgroundImage).toContain('asset://qm_1_a/walk.png');
		expect(box().style.backgroundSize).toBe('400% 100%');
		expect(box().dataset.frame).toBe('0');
		vi.advanceTimersByTime(1000);
		flushSync();
		expect(box().dataset.frame).toBe('0');

		// The preview container's hover plays it.
		hover(container, true);
		flushSync();
		const seen: string[] = [];
		for (let step = 0; step < 5; step++) {
			vi.advanceTimersByTime(249);
			flushSync();
			seen.push(box().dataset.frame!);
			vi.advanceTimersByTime(1);
			flushSync();
		}
		expect(seen).toEqual(['0', '1', '2', '3', '0']);
		expect(box().style.backgroundPosition).toBe(`${100 / 3}% 0%`);
		hover(container, false);
		flushSync();
		expect(box().dataset.frame).toBe('0');
		expect(vi.getTimerCount()).toBe(0);
	});

	it('the box itself plays when hovered; one frame, or no rate, runs no timer', async () => {
		vi.useFakeTimers();
		const { box } = strip();
		await settle();
		hover(box(), true);
		flushSync();
		vi.advanceTimersByTime(250);
		flushSync();
		expect(box().dataset.frame).toBe('1');
		hover(box(), false);
		flushSync();

		document.body.innerHTML = '';
		const still = strip({ src: 'still.png' });
		const stopped = strip({ frameRate: 0 });
		await settle();
		hover(still.box(), true);
		hover(stopped.box(), true);
		flushSync();
		expect(vi.getTimerCount()).toBe(0);
	});

	it('a reference that does not resolve shows the placeholder at the same size', async () => {
		const { box } = strip({ src: 'gone.png', frameWidth: 20, frameHeight: 10 });
		await settle();
		expect(box().getAttribute('aria-label')).toBe('No animation');
		expect(box().style.width).toBe('40px');
		expect(box().style.backgroundImage).toBe('');
	});
});

describe('AssetThumbnail', () => {
	const thumbnail = (preview: AssetPreview) =>
		render(AssetThumbnail as Component<Record<string, unknown>>, { preview, classList: 'size-8' });

	it.each([
		['an "rpgmaker" autotile shows its top-left tile', 'rpgmaker', ['1', '1'], '32px'],
		['a "wang" autotile shows its 3 × 3 island', 'wang', ['3', '3'], '96px']
	] as const)('%s', async (_name, terrainMode, [cols, rows], width) => {
		const target = thumbnail({
			type: 'autotile',
			src: 'grass.png',
			tileSize: 16,
			terrainMode,
			icon: 'terrain'
		});
		await settle();
		const tile = target.querySelector<HTMLElement>('[data-testid="tile-preview"]')!;
		expect([tile.dataset.cols, tile.dataset.rows]).toEqual([cols, rows]);
		expect(tile.style.width).toBe(width);
		expect(tile.querySelector('img')!.getAttribute('src')).toBe('asset://qm_1_a/grass.png');
	});

	it.each<[string, AssetPreview, string]>([
		[
			'an animation without a strip shows its icon',
			{ type: 'animation', animation: null, icon: 'group' },
			'group'
		],
		[
			'an autotile without a source shows its icon',
			{ type: 'autotile', src: null, tileSize: 16, icon: 'terrain' },
			'terrain'
		],
		['an image without a source shows its icon', { type: 'image', src: null, icon: 'image' }, 'image'],
		['a layout shows its icon', { type: 'icon', icon: 'web' }, 'web']
	])('%s', (_name, preview, icon) => {
		const target = thumbnail(preview);
		expect(target.querySelector('.material-symbols-outlined')!.textContent).toBe(icon);
	});

	it('an image draws its picture, and a broken-picture icon when its file is gone', async () => {
		const shown = thumbnail({ type: 'image', src: 'cat.png', icon: 'image' });
		const gone = thumbnail({ type: 'image', src: 'gone.png', icon: 'image' });
		await settle();
		expect(shown.querySelector('img')!.getAttribute('src')).toBe('asset://qm_1_a/cat.png');
		expect(gone.querySelector('img')).toBeNull();
		expect(gone.querySelector('[aria-label="Image not found"]')!.textContent).toBe('broken_image');
		shown.querySelector('img')!.dispatchEvent(new Event('error'));
		flushSync();
		expect(shown.querySelector('[aria-label="Image not found"]')).not.toBeNull();
	});

	it('a sound that is not interactive has no button', () => {
		const target = render(AssetThumbnail as Component<Record<string, unknown>>, {
			preview: { type: 'audio', audioKey: 'boom.wav', icon: 'graphic_eq' },
			audioInteractive: false
		});
		expect(target.querySelector('[data-testid="audio-preview"]')).not.toBeNull();
		expect(target.querySelector('button')).toBeNull();
	});
});

describe('AudioPreviewButton', () => {
	class FakeAudio {
		static instances: FakeAudio[] = [];
		static failNext = false;
		src = '';
		currentTime = 0;
		paused = true;
		onended: (() => void) | null = null;
		constructor() {
			FakeAudio.instances.push(this);
		}
		play() {
			if (FakeAudio.failNext) {
				FakeAudio.failNext = false;
				return Promise.reject(new Error('NotAllowedError'));
			}
			this.paused = false;
			return Promise.resolve();
		}
		pause() {
			this.paused = true;
		}
		removeAttribute(name: string) {
			if (name === 'src') this.src = '';
		}
	}

	beforeEach(() => {
		FakeAudio.instances = [];
		vi.stubGlobal('Audio', FakeAudio);
		vi.stubGlobal(
			'fetch',
			vi.fn(async () => new Response(new Blob(['RIFF']), { status: 200 }))
		);
		let made = 0;
		vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:sound-${++made}`);
		vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
	});

	function button(audioKey: string | null) {
		const row = document.createElement('div');
		const rowClick = vi.fn();
		const rowKey = vi.fn();
		row.addEventListener('click', rowClick);
		row.addEventListener('keydown', rowKey);
		document.body.appendChild(row);
		const host = document.createElement('div');
		row.appendChild(host);
		const props = $state({ audioKey });
		render(AudioPreviewButton as Component<Record<string, unknown>>, props, host);
		const control = () => row.querySelector<HTMLButtonElement>('button');
		return { props, control, rowClick, rowKey };
	}

	it('plays the sound fetched into an object URL and pauses it, without reaching the row around it', async () => {
		const { control, rowClick, rowKey } = button('boom.wav');
		expect(control()!.getAttribute('aria-label')).toBe('Play audio preview');
		control()!.click();
		await settle();
		expect(fetch).toHaveBeenCalledWith('asset://qm_1_a/boom.wav');
		const [audio] = FakeAudio.instances;
		expect(audio.src).toBe('blob:sound-1');
		expect(audio.paused).toBe(false);
		expect(control()!.getAttribute('aria-label')).toBe('Pause audio preview');
		control()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
		expect(rowKey).not.toHaveBeenCalled();

		audio.currentTime = 0.3;
		control()!.click();
		await settle();
		expect(audio.paused).toBe(true);
		expect(audio.currentTime).toBe(0);
		expect(control()!.getAttribute('aria-label')).toBe('Play audio preview');
		// Played again, the key is not resolved again.
		control()!.click();
		await settle();
		expect(fetch).toHaveBeenCalledTimes(1);
		expect(rowClick).not.toHaveBeenCalled();
	});

	it('a failed play leaves the button stopped; a new key stops the sound and is resolved anew', async () => {
		const { props, control } = button('boom.wav');
		FakeAudio.failNext = true;
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		control()!.click();
		await settle();
		expect(control()!.dataset.state).toBe('stopped');

		control()!.click();
		await settle();
		expect(control()!.dataset.state).toBe('playing');
		props.audioKey = 'chime.wav';
		flushSync();
		await settle();
		expect(FakeAudio.instances[0].paused).toBe(true);
		expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:sound-1');
		expect(control()!.dataset.state).toBe('stopped');
		control()!.click();
		await settle();
		expect(fetch).toHaveBeenLastCalledWith('asset://qm_1_a/chime.wav');
	});

	it('one preview plays at a time; a data URL plays as it is', async () => {
		const first = button('boom.wav');
		const second = button('data:audio/wav;base64,UklGRg==');
		first.control()!.click();
		await settle();
		second.control()!.click();
		await settle();
		expect(first.control()!.dataset.state).toBe('stopped');
		expect(second.control()!.dataset.state).toBe('playing');
		expect(FakeAudio.instances.at(-1)!.src).toBe('data:audio/wav;base64,UklGRg==');
		expect(fetch).toHaveBeenCalledTimes(1);
	});

	it('shows no button without a key', () => {
		const { control } = button(null);
		expect(control()).toBeNull();
	});
});
