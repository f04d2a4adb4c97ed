import { svelte } from '@sveltejs/vite-plugin-svelte';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');

/**
 * Builds the overlay test page (the dialogue and choices boxes on a bare page, with a shipped
 * font) into a temporary folder and answers that folder; the editor's own build carries nothing of it.
 */
export async function buildOverlayPage(): Promise<string> {
	const outDir = await mkdtemp(join(tmpdir(), 'qm-overlay-page-'));
	await build({
		configFile: false,
		root: join(frontend, 'e2e', 'overlay-page'),
		logLevel: 'warn',
		plugins: [svelte({ configFile: false })],
		resolve: {
			alias: {
				$model: join(frontend, 'model'),
				$runtime: join(frontend, 'runtime')
			},
			conditions: ['browser']
		},
		build: { outDir, emptyOutDir: true, minify: false }
	});
	return outDir;
}
