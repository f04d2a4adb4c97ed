// SvelteKit configuration of the standalone player. The player is built from this folder
// (`cd player && npx vite build`, or `buildPlayer` in archive.js), so its paths are relative to it.
import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import editorConfig from '../svelte.config.js';
import { copyPlayerStaticFiles, playerBuildDir, sharedStaticFiles } from './archive.js';

const out = `../${playerBuildDir}`;
const staticAdapter = adapter({ pages: out, assets: out, strict: true });

/** The editor's import aliases, seen from this folder. */
const alias = Object.fromEntries(
	Object.entries(editorConfig.kit?.alias ?? {}).map(([name, folder]) => [name, `../${folder}`])
);

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		adapter: {
			name: 'qm-player',
			async adapt(builder) {
				await staticAdapter.adapt(builder);
				await copyPlayerStaticFiles();
			}
		},
		outDir: '../build/player-kit',
		files: {
			routes: 'routes',
			appTemplate: '../frontend/app.html',
			// The editor's static files (the example project, logos) are not the player's.
			assets: 'static',
			lib: '../frontend/lib',
			hooks: {
				client: 'hooks.client',
				server: 'hooks.server',
				universal: '../frontend/hooks'
			}
		},
		// The public values of the editor's build (the standalone flag is set by vite.config.ts).
		env: { dir: '..' },
		// Module and asset addresses relative to the page, so the game plays from any folder.
		paths: { relative: true },
		alias,
		prerender: {
			// The page links the icons, which the adapter copies in from the editor's files after the
			// pages are made; every other missing file is an error.
			handleHttpError({ path, message }) {
				if (sharedStaticFiles.some((name) => path.endsWith(`/${name}`))) return;
				throw new Error(message);
			}
		}
	}
};

export default config;
