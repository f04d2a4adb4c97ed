import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { poolSize } from './scripts/lib/pool-size.mjs';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	// Component tests mount Svelte in a DOM: they need the browser build of Svelte.
	resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
	build: {
		chunkSizeWarningLimit: 2000
	},
	test: {
		environment: 'happy-dom',
		include: ['frontend/**/*.test.ts', 'scripts/**/*.test.ts'],
		exclude: ['frontend/e2e/**', 'node_modules/**'],
		// A first import of the game framework takes several seconds on a busy machine.
		testTimeout: 20_000,
		// Fewer forks when the machine is already busy (each must answer within Vitest's minute).
		maxWorkers: poolSize()
	}
});
