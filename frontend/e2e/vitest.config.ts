import { defineConfig } from 'vitest/config';
import { poolSize } from '../../scripts/lib/pool-size.mjs';

// Browser end-to-end tests: Node drives Debian's Chromium against the built front end.
export default defineConfig({
	test: {
		environment: 'node',
		include: ['frontend/e2e/**/*.e2e.ts'],
		// The tests' own pages are built once for the run, never into the editor's build.
		globalSetup: ['frontend/e2e/test-pages/global-setup.ts'],
		testTimeout: 60_000,
		hookTimeout: 60_000,
		// A loaded machine can take seconds to route or paint; polls give up only well after that.
		expect: { poll: { timeout: 15_000 } },
		fileParallelism: true,
		// Four browsers at once, two when the machine is already busy.
		maxWorkers: poolSize({ quiet: 4 })
	}
});
