// Vitest reporter: writes to the file named by QM_RUN_RECORD the test files the run set out to
// run (as it starts) and the errors that failed no test (as it ends). A file whose worker never
// started is missing from Vitest's JSON report; with this record the summary still counts it.
import { writeFileSync } from 'node:fs';

/** An error's first lines, with those of its causes. */
function describe(error) {
	const lines = [];
	for (let at = error, depth = 0; at && depth < 4; at = at.cause, depth++) {
		const line = `${at.name && at.name !== 'Error' ? `${at.name}: ` : ''}${at.message ?? String(at)}`;
		lines.push(line.split('\n')[0].slice(0, 300));
	}
	return lines.join(' <- ');
}

export default class RunRecordReporter {
	files = [];

	write(errors) {
		const path = process.env.QM_RUN_RECORD;
		if (path) writeFileSync(path, JSON.stringify({ files: this.files, errors }, null, 1) + '\n');
	}

	onTestRunStart(testModules) {
		this.files = [...new Set(testModules.map((testModule) => testModule.moduleId))];
		this.write(null);
	}

	onTestRunEnd(_modules, unhandledErrors, reason) {
		const errors = unhandledErrors.map(describe);
		if (reason === 'interrupted') errors.push('the run was interrupted');
		this.write(errors);
	}
}
