import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');
const shared = join(frontend, 'e2e', 'test-pages');

/**
 * The browser tests' own pages, each a folder `frontend/e2e/<name>/` with an `index.html`. They are
 * built only for the tests (the editor's build carries none of them), with the editor's import
 * aliases, no public environment values and no router.
 */
export const testPageNames = [
	'game-page',
	'world-page',
	'widget-gallery-page',
	'map-editor-page',
	'action-list-page',
	'game-container-page',
	'overlay-page',
	'storage-page',
	'dialogue-editor-page',
	'asset-library-page',
	'autotile-page',
	'asset-editors-page',
	'asset-picker-page',
	'asset-packs-page',
	'web-export-page'
] as const;

export type TestPageName = (typeof testPageNames)[number];

/** Builds one test page into `outDir` (a new temporary folder when none is given) and answers it. */
export async function buildTestPage(name: TestPageName, outDir?: string): Promise<string> {
	const out = outDir ?? (await mkdtemp(join(tmpdir(), `qm-${name}-`)));
	await build({
		configFile: false,
		root: join(frontend, 'e2e', name),
		base: '/',
		logLevel: 'warn',
		plugins: [tailwindcss(), svelte({ configFile: false })],
		resolve: {
			alias: {
				'$env/dynamic/public': join(shared, 'public-env.ts'),
				'$app/navigation': join(shared, 'navigation.ts'),
				$model: join(frontend, 'model'),
				$runtime: join(frontend, 'runtime'),
				$shell: join(frontend, 'shell'),
				$storage: join(frontend, 'storage'),
				'$map-editor': join(frontend, 'map-editor'),
				'$event-editor': join(frontend, 'event-editor'),
				$assets: join(frontend, 'assets'),
				'$asset-packs': join(frontend, 'asset-packs')
			},
			conditions: ['browser']
		},
		build: { outDir: out, emptyOutDir: true, minify: false, chunkSizeWarningLimit: 4000 }
	});
	return out;
}
