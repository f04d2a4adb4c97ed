// @vitest-environment node
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { TestModule, TestSpecification } from 'vitest/node';
import RunRecordReporter from './run-record-reporter.mjs';
import { summarize, type RunRecord } from './vitest-summary.mjs';

const cwd = '/repo';
const a = '/repo/frontend/a.test.ts';
const b = '/repo/frontend/b.test.ts';

const passing = (name: string) => ({
	assertionResults: [{ fullName: 'b1', status: 'passed', failureMessages: [] }],
	status: 'passed',
	message: '',
	name
});

/**
 * What Vitest 4 writes when the worker of a.test.ts never started and b.test.ts passed: a.test.ts
 * is not in the report at all, and the report says "success".
 */
const oneFileNeverStarted = {
	numTotalTestSuites: 1,
	numFailedTestSuites: 0,
	numPassedTests: 1,
	numFailedTests: 0,
	success: true,
	testResults: [passing(b)]
};
const startTimeout =
	`[vitest-pool]: Failed to start forks worker for test files ${a}. <- ` +
	'[vitest-pool-runner]: Timeout waiting for worker to respond';

describe('the summary of a Vitest run', () => {
	const cases: {
		name: string;
		report: unknown;
		record: RunRecord | null;
		exitCode?: number;
		expected: [number, string[]];
	}[] = [
		{
			name: 'every file ran and passed',
			report: { success: true, testResults: [passing(a), passing(b)] },
			record: { files: [a, b], errors: [] },
			expected: [2, []]
		},
		{
			name: 'a file whose worker never answered',
			report: oneFileNeverStarted,
			record: { files: [a, b], errors: [startTimeout] },
			exitCode: 1,
			expected: [1, [`FAILED unit: frontend/a.test.ts (did not run: ${startTimeout})`]]
		},
		{
			name: 'a file whose worker exited at start (the error does not name it)',
			report: oneFileNeverStarted,
			record: {
				files: [a, b],
				errors: ['[vitest-pool]: Worker forks emitted error. <- Worker exited unexpectedly']
			},
			exitCode: 1,
			expected: [
				1,
				[
					'FAILED unit: frontend/a.test.ts (did not run: see the log above)',
					'FAILED unit: error outside the tests: [vitest-pool]: Worker forks emitted error. <- Worker exited unexpectedly'
				]
			]
		},
		{
			name: 'no worker started at all',
			report: { success: false, numTotalTestSuites: 0, testResults: [] },
			record: { files: [a, b], errors: [] },
			exitCode: 1,
			expected: [
				0,
				[
					'FAILED unit: frontend/a.test.ts (did not run: see the log above)',
					'FAILED unit: frontend/b.test.ts (did not run: see the log above)'
				]
			]
		},
		{
			name: 'an error after the tests passed',
			report: { success: true, testResults: [passing(a)] },
			record: { files: [a], errors: ['late error'] },
			exitCode: 1,
			expected: [1, ['FAILED unit: error outside the tests: late error']]
		},
		{
			name: 'a file that failed to load, and a failed test',
			report: {
				success: false,
				testResults: [
					{ assertionResults: [], status: 'failed', message: 'Cannot find module x\nmore', name: a },
					{
						assertionResults: [
							{ fullName: 'b1', status: 'passed' },
							{ fullName: 'b2', status: 'failed', failureMessages: ['expected 1 to be 2\nat b.test.ts'] }
						],
						status: 'failed',
						name: b
					}
				]
			},
			record: { files: [a, b], errors: [] },
			exitCode: 1,
			expected: [
				1,
				[
					'FAILED unit: frontend/a.test.ts (did not load: Cannot find module x)',
					'FAILED unit: frontend/b.test.ts > b2: expected 1 to be 2'
				]
			]
		},
		{
			name: 'no report',
			report: null,
			record: { files: [a], errors: null },
			exitCode: 1,
			expected: [
				0,
				[
					'FAILED unit: no test report',
					'FAILED unit: frontend/a.test.ts (did not run: see the log above)',
					'FAILED unit: the run did not end'
				]
			]
		},
		{
			name: 'a failed exit and nothing else',
			report: { success: true, testResults: [passing(a)] },
			record: { files: [a], errors: [] },
			exitCode: 1,
			expected: [1, ['FAILED unit: Vitest exited with 1 though no test failed (see the log above)']]
		}
	];
	it.each(cases)('$name', ({ report, record, exitCode, expected: [passed, lines] }) => {
		expect(summarize({ name: 'unit', report, record, exitCode, cwd })).toEqual({
			passed,
			failed: lines.length,
			lines
		});
	});
});

describe('the record of a run', () => {
	let folder = '';
	afterEach(() => {
		rmSync(folder, { recursive: true, force: true });
		delete process.env.QM_RUN_RECORD;
	});

	it('names the files to run from the start, and with the errors a file that never started', async () => {
		folder = mkdtempSync(join(tmpdir(), 'qm-run-record-'));
		process.env.QM_RUN_RECORD = join(folder, 'record.json');
		const reporter = new RunRecordReporter();
		const read = () => JSON.parse(readFileSync(join(folder, 'record.json'), 'utf8')) as RunRecord;
		const specifications = [a, b, a].map((moduleId) => ({ moduleId })) as unknown as TestSpecification[];
		await reporter.onTestRunStart?.(specifications);
		// A run that ends here (its process killed) is told as one that did not end.
		expect(read()).toEqual({ files: [a, b], errors: null });
		const failedStart = Object.assign(
			new Error(`[vitest-pool]: Failed to start forks worker for test files ${a}.`),
			{
				cause: new Error('[vitest-pool-runner]: Timeout waiting for worker to respond')
			}
		);
		await reporter.onTestRunEnd?.([] as TestModule[], [failedStart], 'failed');
		expect(read()).toEqual({ files: [a, b], errors: [startTimeout] });
		expect(
			summarize({ name: 'unit', report: oneFileNeverStarted, record: read(), exitCode: 1, cwd }).lines
		).toEqual([`FAILED unit: frontend/a.test.ts (did not run: ${startTimeout})`]);
	});
});
