import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');

/**
 * Builds the map editor test page (the runtime's map scene with the map editor plugged in, and the
 * editor's controls) into a temporary folder and answers that folder; the editor's own build
 * carries nothing of it.
 */
export async function buildMapEditorPage(): Promise<string> {
	const outDir = await mkdtemp(join(tmpdir(), 'qm-map-editor-page-'));
	const page = join(frontend, 'e2e', 'map-editor-page');
	await build({
		configFile: false,
		root: page,
		base: '/',
		logLevel: 'warn',
		plugins: [tailwindcss(), svelte({ configFile: false })],
		resolve: {
			alias: {
				'$env/dynamic/public': join(page, 'public-env.ts'),
				$model: join(frontend, 'model'),
				$runtime: join(frontend, 'runtime'),
				$shell: join(frontend, 'shell'),
				'$map-editor': join(frontend, 'map-editor')
			}
		},
		build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4000 }
	});
	return outDir;
}
