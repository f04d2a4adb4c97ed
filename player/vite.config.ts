/**
 * The standalone game player: the front end built a second time with the standalone flag on, with
 * its own tiny route tree (the game page and the framework's error page) and its own client hooks,
 * so no editor page, storage facade or plug-in loader is part of it. `npx vite build` of the editor
 * builds it too (`player/archive.js`); alone: `cd player && npx vite build`.
 */
import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { mkdir, writeFile } from 'node:fs/promises';
import { dirname, relative, resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';

// Every page of the player plays the exported game ("play" app mode).
process.env.PUBLIC_STANDALONE_GAME_CONTAINER = 'TRUE';

const repoRoot = resolve(import.meta.dirname, '..');

/** Where the list of the source modules in each browser chunk is written (a test reads it; never shipped). */
export const moduleListPath = resolve(repoRoot, 'build/player-kit/output/client-modules.json');

/** Records which source files went into each chunk of the browser build. */
function listBundledModules(): Plugin {
	return {
		name: 'qm-player-module-list',
		async writeBundle(options, bundle) {
			if (!options.dir?.endsWith('output/client')) return;
			const chunks: Record<string, string[]> = {};
			for (const [file, output] of Object.entries(bundle)) {
				if (output.type !== 'chunk') continue;
				chunks[file] = output.moduleIds
					.filter((id) => id.startsWith(repoRoot + '/'))
					.map((id) => relative(repoRoot, id.split('?')[0]));
			}
			await mkdir(dirname(moduleListPath), { recursive: true });
			await writeFile(moduleListPath, JSON.stringify(chunks, null, '\t'));
		}
	};
}

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), listBundledModules()],
	// The build settings of the editor's build (error reporting, links).
	envDir: '..',
	build: {
		chunkSizeWarningLimit: 2000
	}
});
