// How many test workers (forks, or browsers) a Vitest run starts on this machine. On a quiet
// machine: `quiet` (default one per core but one, Vitest's own choice). On a machine where more
// threads of other programs want to run than it has cores: half that, at least one. Vitest waits
// a fixed minute for a new worker to answer; on a crowded machine fewer workers start sooner and
// crowd out each other less, and the run's own main process, which serves them all, keeps up.
import { readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';

/**
 * How many threads besides this one want a core now: the kernel's count of runnable threads
 * (`procs_running` in /proc/stat), the median of a few samples a tenth of a second apart in all,
 * less this one; null where there is no such count. Unlike the load average this says nothing of
 * what ended a minute ago, such as the suite's own stage before this one.
 */
export function runnableNow({
	samples = 5,
	gapMs = 20,
	read = () => readFileSync('/proc/stat', 'utf8')
} = {}) {
	const counts = [];
	const pause = new Int32Array(new SharedArrayBuffer(4));
	for (let i = 0; i < samples; i++) {
		if (i > 0) Atomics.wait(pause, 0, 0, gapMs);
		let text;
		try {
			text = read();
		} catch {
			return null;
		}
		const match = /^procs_running (\d+)$/m.exec(text);
		if (!match) return null;
		counts.push(Math.max(0, Number(match[1]) - 1));
	}
	counts.sort((a, b) => a - b);
	return counts[Math.floor(counts.length / 2)];
}

export function poolSize({
	cores = availableParallelism(),
	load = runnableNow() ?? loadavg()[0],
	quiet
} = {}) {
	const most = Math.max(1, Math.min(quiet ?? cores - 1, cores - 1));
	return load > cores ? Math.max(1, Math.floor(most / 2)) : most;
}
