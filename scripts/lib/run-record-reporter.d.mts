// Types of the reporter that records the files a Vitest run set out to run and its errors.
import type { Reporter } from 'vitest/reporters';
declare const RunRecordReporter: new () => Reporter;
export default RunRecordReporter;
