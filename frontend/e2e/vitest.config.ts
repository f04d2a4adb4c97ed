import { defineConfig } from 'vitest/config';

// Browser end-to-end tests: Node drives Debian's Chromium against the built front end.
export default defineConfig({
	test: {
		environment: 'node',
		include: ['frontend/e2e/**/*.e2e.ts'],
		testTimeout: 60_000,
		hookTimeout: 60_000,
		fileParallelism: true,
		maxWorkers: 4
	}
});
