import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

const frontend = resolve('frontend');

/**
 * Builds the storage test page (the storage modules on a bare page) into a temporary folder
 * and answers that folder; the editor's own build carries nothing of it.
 */
export async function buildStoragePage(): Promise<string> {
	const outDir = await mkdtemp(join(tmpdir(), 'qm-storage-page-'));
	await build({
		configFile: false,
		root: join(frontend, 'e2e', 'storage-page'),
		logLevel: 'warn',
		resolve: {
			alias: {
				$model: join(frontend, 'model'),
				$shell: join(frontend, 'shell'),
				$storage: join(frontend, 'storage')
			}
		},
		build: { outDir, emptyOutDir: true, minify: false }
	});
	return outDir;
}
