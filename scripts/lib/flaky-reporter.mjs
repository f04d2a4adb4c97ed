// Vitest reporter: appends one line per test that failed and then passed on a retry to the
// file named by QM_FLAKY_LOG, so the run's summary can name tests that need steadying.
import { appendFileSync } from 'node:fs';
import { relative } from 'node:path';

export default class FlakyReporter {
	onTestCaseResult(testCase) {
		const log = process.env.QM_FLAKY_LOG;
		const diagnostic = testCase.diagnostic();
		if (!log || !diagnostic?.flaky) return;
		const file = relative(process.cwd(), testCase.module.moduleId);
		// The failed try's error stays on the task after the passing one.
		const error = testCase.task.result?.errors?.[0]?.message?.split('\n')[0].slice(0, 200);
		const why = error ? `: ${error}` : '';
		appendFileSync(
			log,
			`${file} > ${testCase.fullName} (passed on try ${diagnostic.retryCount + 1})${why}\n`
		);
	}
}
