import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { buildRoot } from './browser';

// What the packed player carries, read from the build itself: the player build records which
// source files went into each of its browser chunks (never shipped), and the editor's build holds
// the packed archive.

const moduleList = resolve(process.env.QM_PLAYER_MODULES ?? 'build/player-kit/output/client-modules.json');

/** Source folders and files of the editor that the player must never carry. */
const editorOnly = [
	/^frontend\/routes\//,
	/^frontend\/storage\//,
	/^frontend\/shell\/(workspace|hub|settings|updates|layout|toasts)\//,
	/^frontend\/shell\/(shell-bridge|fake-shell|before-close)\.ts$/,
	/^frontend\/(map-editor|event-editor|assets|asset-packs)\//,
	/^frontend\/hooks\.client\.ts$/,
	// The project plug-in loader and its page.
	/plugin-loader|plugins-page|PluginsPage/i,
	/^frontend\/shell\/plugins\//
];

describe('the packed player', () => {
	it('carries the game page and the runtime, and none of the editor pages, the storage facade or the plug-in loader', async () => {
		const chunks: Record<string, string[]> = JSON.parse(await readFile(moduleList, 'utf8'));
		const modules = [...new Set(Object.values(chunks).flat())];
		expect(modules).toEqual(
			expect.arrayContaining([
				'frontend/runtime/standalone/StandaloneGamePage.svelte',
				'frontend/runtime/game-container/GameContainer.svelte',
				'frontend/runtime/start-game.ts',
				'frontend/shell/play/SaveLoadPanel.svelte',
				'player/routes/+page.svelte'
			])
		);
		expect(modules.filter((id) => editorOnly.some((pattern) => pattern.test(id)))).toEqual([]);

		// The recorded chunks are the archive's scripts, and the archive holds the page and its values.
		const zip = await JSZip.loadAsync(await readFile(join(buildRoot, 'game-container.zip')));
		const names = Object.keys(zip.files).filter((name) => !zip.files[name].dir);
		expect(names.filter((name) => name.endsWith('.js') && name.startsWith('_app/immutable/')).sort()).toEqual(
			Object.keys(chunks).sort()
		);
		expect(names).toEqual(
			expect.arrayContaining(['index.html', '_app/env.js', '_app/version.json', 'favicon-32x32.png'])
		);
		expect(await zip.file('_app/env.js')!.async('string')).toContain(
			'PUBLIC_STANDALONE_GAME_CONTAINER:"TRUE"'
		);
		// Its page finds its modules from its own folder.
		const page = await zip.file('index.html')!.async('string');
		expect(page).toContain('new URL(".", location).pathname.slice(0, -1)');
		expect(page).not.toMatch(/(src|href)="\/_app/);
	});
});
