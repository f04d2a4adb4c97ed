import { defineConfig } from 'vitest/config';

// Real-host end-to-end tests: the built qm-maker under Xvfb, driven through WebKitWebDriver.
export default defineConfig({
	test: {
		environment: 'node',
		include: ['host/e2e/**/*.e2e.ts'],
		testTimeout: 60_000,
		hookTimeout: 60_000,
		// A loaded machine can take seconds to route or paint; polls give up only well after that.
		expect: { poll: { timeout: 15_000 } },
		// One display and one driver per file; the files share the machine's few cores.
		fileParallelism: false
	}
});
