import { writable, type Readable } from 'svelte/store';

const running = writable(false);

/**
 * Whether any story runner of the page is playing a list (and not stopping). Saving waits while it
 * is true.
 */
export const actionsRunning: Readable<boolean> = { subscribe: running.subscribe };

const runningRunners = new Set<object>();

/** Records one runner's state and publishes whether any runner runs. */
export function publishRunnerState(runner: object, isRunning: boolean): void {
	if (isRunning) runningRunners.add(runner);
	else runningRunners.delete(runner);
	running.set(runningRunners.size > 0);
}
