import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');

/**
 * Builds the game container test page (the container with a small story, on a bare page with the
 * editor's styles) into a temporary folder and answers that folder; the editor's own build carries
 * nothing of it.
 */
export async function buildGameContainerPage(): Promise<string> {
	const outDir = await mkdtemp(join(tmpdir(), 'qm-game-container-page-'));
	await build({
		configFile: false,
		root: join(frontend, 'e2e', 'game-container-page'),
		logLevel: 'warn',
		plugins: [tailwindcss(), svelte({ configFile: false })],
		resolve: {
			alias: {
				'$env/dynamic/public': join(frontend, 'e2e', 'game-container-page', 'public-env.ts'),
				$model: join(frontend, 'model'),
				$runtime: join(frontend, 'runtime'),
				$shell: join(frontend, 'shell')
			},
			conditions: ['browser']
		},
		build: { outDir, emptyOutDir: true, minify: false, chunkSizeWarningLimit: 4000 }
	});
	return outDir;
}
