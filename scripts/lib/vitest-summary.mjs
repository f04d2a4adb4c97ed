// The counts and the failures of one Vitest run, for the suite's summary (scripts/test-all.sh).
// A test that failed counts once; so does every test file that did not run all its tests: one
// that failed to load, and one that never ran at all (its worker failed to start; Vitest's JSON
// report leaves such a file out and may still say "success"); so does every error that failed no
// test, and a run that ended badly with nothing else to show for it.
import { readFileSync } from 'node:fs';
import { relative } from 'node:path';
import { pathToFileURL } from 'node:url';

const firstLine = (text, length = 200) =>
	String(text ?? '')
		.split('\n')[0]
		.slice(0, length);

/**
 * `report`: Vitest's JSON report (null when missing or unreadable); `record`: what
 * run-record-reporter.mjs wrote (the files the run set out to run and its unhandled errors; null
 * when missing); `exitCode`: Vitest's. Answers the tests passed, the failures counted and a
 * "FAILED" line for each.
 */
export function summarize({ name, report, record, exitCode = 0, cwd = process.cwd() }) {
	const lines = [];
	const where = (file) => relative(cwd, file);
	let passed = 0;
	if (!report || !Array.isArray(report.testResults)) lines.push(`FAILED ${name}: no test report`);
	const ran = new Set();
	for (const file of report?.testResults ?? []) {
		ran.add(file.name);
		const tests = file.assertionResults ?? [];
		passed += tests.filter((test) => test.status === 'passed').length;
		const bad = tests.filter((test) => test.status === 'failed');
		if (file.status === 'failed' && bad.length === 0)
			lines.push(`FAILED ${name}: ${where(file.name)} (did not load: ${firstLine(file.message)})`);
		for (const test of bad)
			lines.push(
				`FAILED ${name}: ${where(file.name)} > ${test.fullName}: ${firstLine(test.failureMessages?.[0])}`
			);
	}
	const errors = [...(record?.errors ?? [])];
	for (const file of record?.files ?? []) {
		if (ran.has(file)) continue;
		// The error that kept it from running names it; it is told here and not counted again.
		const cause = errors.findIndex((error) => error.includes(file));
		const why = cause >= 0 ? errors.splice(cause, 1)[0] : 'see the log above';
		lines.push(`FAILED ${name}: ${where(file)} (did not run: ${firstLine(why)})`);
	}
	for (const error of errors) lines.push(`FAILED ${name}: error outside the tests: ${firstLine(error)}`);
	if (report && !record) lines.push(`FAILED ${name}: no record of the files to run`);
	else if (record && record.errors === null) lines.push(`FAILED ${name}: the run did not end`);
	if (lines.length === 0 && exitCode !== 0)
		lines.push(`FAILED ${name}: Vitest exited with ${exitCode} though no test failed (see the log above)`);
	return { passed, failed: lines.length, lines };
}

function readJson(path) {
	try {
		return JSON.parse(readFileSync(path, 'utf8'));
	} catch {
		return null;
	}
}

// node scripts/lib/vitest-summary.mjs NAME REPORT RECORD EXIT_CODE: prints "PASSED FAILED", then
// the FAILED lines.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
	const [name, reportPath, recordPath, exitCode] = process.argv.slice(2);
	const summary = summarize({
		name,
		report: readJson(reportPath),
		record: readJson(recordPath),
		exitCode: Number(exitCode ?? 0)
	});
	console.log(`${summary.passed} ${summary.failed}`);
	for (const line of summary.lines) console.log(line);
}
