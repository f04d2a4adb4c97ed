import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import IntroSplash from './IntroSplash.svelte';

// The test DOM rejects a cancelled animation's `finished` where browsers leave it to the page:
// the splash's fly-in is cancelled when the test unmounts it.
const animate = Element.prototype.animate;
Element.prototype.animate = function (this: Element, ...args: Parameters<Element['animate']>) {
	const animation = animate.apply(this, args);
	animation.finished?.catch(() => {});
	return animation;
};

afterEach(() => {
	vi.useRealTimers();
	document.body.innerHTML = '';
});

describe('the intro splash', () => {
	it('brings the product mark in after 500 ms and the loading ring after 2550 ms', () => {
		vi.useFakeTimers();
		const splash = mount(IntroSplash, { target: document.body });
		flushSync();
		const dialog = document.querySelector('[role="dialog"][aria-label="Intro"]');
		expect(dialog).not.toBeNull();
		const seen = () => ({
			mark: document.body.textContent?.includes('QM Maker') ?? false,
			ring: document.querySelector('.splash-ring') !== null
		});

		vi.advanceTimersByTime(499);
		flushSync();
		expect(seen()).toEqual({ mark: false, ring: false });
		vi.advanceTimersByTime(1);
		flushSync();
		expect(seen()).toEqual({ mark: true, ring: false });
		expect(document.body.textContent).toContain('Build your story with');
		vi.advanceTimersByTime(2049);
		flushSync();
		expect(seen()).toEqual({ mark: true, ring: false });
		vi.advanceTimersByTime(1);
		flushSync();
		expect(seen()).toEqual({ mark: true, ring: true });
		void unmount(splash, { outro: false });
	});
});
