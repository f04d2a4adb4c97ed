import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Benchmarks print figures; they are run by `npm run bench`, never by the test commands.
export default defineConfig({
	resolve: {
		alias: {
			$model: here('../frontend/model'),
			$runtime: here('../frontend/runtime'),
			$shell: here('../frontend/shell'),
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
