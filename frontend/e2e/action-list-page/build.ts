import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');

/**
 * Builds the action list test page (two maps' lists, the document keys, the toasts and the undo
 * controls) into a temporary folder and answers that folder; the editor's own build carries
 * nothing of it.
 */
export async function buildActionListPage(): Promise<string> {
	const outDir = await mkdtemp(join(tmpdir(), 'qm-action-list-page-'));
	const page = join(frontend, 'e2e', 'action-list-page');
	await build({
		configFile: false,
		root: page,
		base: '/',
		logLevel: 'warn',
		plugins: [tailwindcss(), svelte({ configFile: false })],
		resolve: {
			alias: {
				'$env/dynamic/public': join(page, 'public-env.ts'),
				'$app/navigation': join(page, 'navigation.ts'),
				$model: join(frontend, 'model'),
				$runtime: join(frontend, 'runtime'),
				$shell: join(frontend, 'shell'),
				'$map-editor': join(frontend, 'map-editor'),
				'$event-editor': join(frontend, 'event-editor')
			}
		},
		build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4000 }
	});
	return outDir;
}
