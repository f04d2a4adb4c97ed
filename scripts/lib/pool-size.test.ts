import { expect, it } from 'vitest';
import { poolSize, runnableNow } from './pool-size.mjs';

it.each([
	{ cores: 8, load: 0.5, quiet: undefined, workers: 7 },
	{ cores: 8, load: 8, quiet: undefined, workers: 7 },
	{ cores: 8, load: 16, quiet: undefined, workers: 3 },
	{ cores: 8, load: 55, quiet: undefined, workers: 3 },
	{ cores: 8, load: 2, quiet: 4, workers: 4 },
	{ cores: 8, load: 40, quiet: 4, workers: 2 },
	{ cores: 2, load: 1, quiet: 4, workers: 1 },
	{ cores: 1, load: 9, quiet: undefined, workers: 1 }
])('$cores cores at load $load (quiet: $quiet): $workers workers', ({ cores, load, quiet, workers }) => {
	expect(poolSize({ cores, load, quiet })).toBe(workers);
});

it.each([
	{ stat: 'cpu  1 2 3\nprocs_running 17\nprocs_blocked 0\n', others: 16 },
	{ stat: 'procs_running 1\n', others: 0 },
	{ stat: 'procs_running 0\n', others: 0 },
	{ stat: 'cpu  1 2 3\n', others: null }
])('runnable threads of others in "$stat": $others', ({ stat, others }) => {
	expect(runnableNow({ samples: 1, read: () => stat })).toBe(others);
});

it('takes the median of its samples, so that a moment of its own work does not count', () => {
	const seen = [3, 40, 3, 2, 3];
	expect(runnableNow({ gapMs: 0, read: () => `procs_running ${seen.shift()}\n` })).toBe(2);
});

it('has no count where the file cannot be read', () => {
	expect(
		runnableNow({
			read: () => {
				throw new Error('no /proc');
			}
		})
	).toBeNull();
});
