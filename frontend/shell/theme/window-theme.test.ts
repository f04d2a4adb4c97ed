import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../fake-shell';
import { isLightTheme, persistTheme } from './theme';
import { rememberWindowTheme, resetWindowTheme, windowThemeFileName } from './window-theme';

let fake: FakeShell;
beforeEach(async () => {
	resetWindowTheme();
	localStorage.clear();
	isLightTheme.set(true);
	fake = await installFakeShell();
});
afterEach(async () => {
	await fake.dispose();
});

const saved = () => readFileSync(join(fake.appLocalData, windowThemeFileName), 'utf8');
const writes = () => fake.calls.filter((call) => call.command.startsWith('plugin:fs|write')).length;

describe('the theme the desktop window starts in', () => {
	it('follows the editor theme: the stored one at once, then every change, each written once', async () => {
		localStorage.setItem('isLightTheme', 'false');
		const stop = persistTheme();
		await rememberWindowTheme(false);
		expect(saved()).toBe('dark');
		isLightTheme.set(true);
		await rememberWindowTheme(true);
		expect(saved()).toBe('light');
		const before = writes();
		// The same theme again (another toggle mounting) writes nothing.
		persistTheme()();
		await rememberWindowTheme(true);
		expect(writes()).toBe(before);
		stop();
	});

	it('quick changes leave the last one on disk', async () => {
		void rememberWindowTheme(false);
		void rememberWindowTheme(true);
		await rememberWindowTheme(false);
		expect(saved()).toBe('dark');
	});
});
