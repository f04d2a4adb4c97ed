import { expect, it } from 'vitest';
import { poolSize } from './pool-size.mjs';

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
