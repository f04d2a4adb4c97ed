import { defineConfig } from 'vitest/config';
import { poolSize } from '../../scripts/lib/pool-size.mjs';

// Real-host end-to-end tests: the built qm-maker under Xvfb, driven through WebKitWebDriver.
export default defineConfig({
	test: {
		environment: 'node',
		include: ['host/e2e/**/*.e2e.ts'],
		testTimeout: 60_000,
		hookTimeout: 60_000,
		// A loaded machine can take seconds to route or paint; polls give up only well after that.
		expect: { poll: { timeout: 15_000 } },
		// Every file starts its own display, program and driver, so files can run side by side: two
		// at a time on a quiet machine, one at a time when it is already busy (a program under test
		// then waits for the processor, not for another one beside it).
		fileParallelism: true,
		maxWorkers: poolSize({ quiet: 2 })
	}
});
