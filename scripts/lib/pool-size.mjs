// How many test workers (forks, or browsers) a Vitest run starts on this machine. On a quiet
// machine: `quiet` (default one per core but one, Vitest's own choice). On a machine whose load
// average already exceeds its cores: half that, at least one. Vitest waits a fixed minute for a
// new worker to answer; on a crowded machine fewer workers start sooner and crowd out each other
// less, and the run's own main process, which serves them all, keeps up.
import { availableParallelism, loadavg } from 'node:os';

export function poolSize({ cores = availableParallelism(), load = loadavg()[0], quiet } = {}) {
	const most = Math.max(1, Math.min(quiet ?? cores - 1, cores - 1));
	return load > cores ? Math.max(1, Math.floor(most / 2)) : most;
}
