/**
 * Keeps only the newest of overlapping asynchronous runs: each run takes a number when it starts,
 * and a run whose number is no longer the newest drops its result.
 */
export class LatestRun {
	private newest = 0;

	/** Starts a run (making every older one stale) and answers its number. */
	start(): number {
		return ++this.newest;
	}

	isLatest(run: number): boolean {
		return run === this.newest;
	}

	/** Makes every run started so far stale. */
	cancel(): void {
		this.newest++;
	}
}
