import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import { isLightTheme, persistTheme, themeStorageKey } from './theme';
import ThemeToggle from './ThemeToggle.svelte';

afterEach(() => {
	localStorage.clear();
	isLightTheme.set(true);
	document.body.innerHTML = '';
});

describe('theme persistence', () => {
	it.each([
		['"false" gives dark', 'false', false],
		['"true" gives light', 'true', true],
		['nothing stored keeps light', null, true],
		['any other text gives dark', 'yes', false]
	])('%s', (_name, stored, light) => {
		if (stored !== null) localStorage.setItem(themeStorageKey, stored);
		const stop = persistTheme();
		expect(get(isLightTheme)).toBe(light);
		stop();
	});

	it('writes every later value back', () => {
		const stop = persistTheme();
		isLightTheme.set(false);
		expect(localStorage.getItem(themeStorageKey)).toBe('false');
		isLightTheme.set(true);
		expect(localStorage.getItem(themeStorageKey)).toBe('true');
		stop();
	});

	it('a hidden toggle applies the stored theme through its checked theme controller', () => {
		localStorage.setItem(themeStorageKey, 'false');
		const toggle = mount(ThemeToggle, { target: document.body, props: { hidden: true } });
		flushSync();
		const checked = document.querySelector<HTMLInputElement>('input.theme-controller:checked');
		expect(checked?.value).toBe('qm-dark-theme');
		expect(checked?.name).toBe('editor-theme');
		document.querySelector<HTMLInputElement>('input[value="qm-light-theme"]')!.click();
		flushSync();
		expect(get(isLightTheme)).toBe(true);
		expect(localStorage.getItem(themeStorageKey)).toBe('true');
		unmount(toggle);
	});
});
