/**
 * A test page of the host tests: one entry of `host/e2e/pages/` (or the front end's e2e pages)
 * built with the front end's folder aliases into a classic script, which a test runs inside the
 * host's own page.
 */
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { build } from 'vite';

const aliasedFolders = ['model', 'runtime', 'shell', 'storage', 'assets', 'event-editor', 'map-editor'];

/** The script of `entry`; what it exports is on `window[globalName]`. */
export async function buildPageBundle(entry: string, globalName: string): Promise<string> {
	const frontend = resolve('frontend');
	const outDir = mkdtempSync(join(tmpdir(), 'qm-host-page-'));
	try {
		await build({
			configFile: false,
			logLevel: 'warn',
			plugins: [svelte({ configFile: false, compilerOptions: { css: 'injected' } })],
			resolve: {
				alias: Object.fromEntries(aliasedFolders.map((folder) => [`$${folder}`, join(frontend, folder)])),
				conditions: ['browser']
			},
			define: { 'process.env.NODE_ENV': '"production"' },
			build: {
				outDir,
				emptyOutDir: true,
				minify: false,
				lib: { entry: resolve(entry), formats: ['iife'], name: globalName, fileName: () => 'page.js' }
			}
		});
		return readFileSync(join(outDir, 'page.js'), 'utf8');
	} finally {
		rmSync(outDir, { recursive: true, force: true });
	}
}
