// Types of the test pool's size, for the Vitest configurations and their test.
export declare function poolSize(machine?: { cores?: number; load?: number; quiet?: number }): number;
