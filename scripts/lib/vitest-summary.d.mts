// Types of the summary of one Vitest run, for its tests.
export interface RunRecord {
	files: string[];
	/** null while the run has not ended. */
	errors: string[] | null;
}
export declare function summarize(run: {
	name: string;
	report: unknown;
	record: RunRecord | null;
	exitCode?: number;
	cwd?: string;
}): { passed: number; failed: number; lines: string[] };
