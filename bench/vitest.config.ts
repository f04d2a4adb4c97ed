import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Benchmarks print figures; they are run by `npm run bench`, never by the test commands.
export default defineConfig({
	// Compiles the runes of the map editor's state modules.
	plugins: [svelte({ configFile: false })],
	resolve: {
		alias: {
			$model: here('../frontend/model'),
			$runtime: here('../frontend/runtime'),
			$shell: here('../frontend/shell'),
			$assets: here('../frontend/assets'),
			'$asset-packs': here('../frontend/asset-packs'),
			'$map-editor': here('../frontend/map-editor'),
			'$env/dynamic/public': here('../frontend/e2e/test-pages/public-env.ts'),
			$storage: here('../frontend/storage')
		}
	},
	test: {
		environment: 'node',
		include: ['bench/**/*.bench-run.ts'],
		testTimeout: 600_000,
		fileParallelism: false
	}
});
