import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/**
 * The editor's build also builds the standalone player and puts its archive beside the editor's
 * files (`player/archive.js`).
 * @param {import('@sveltejs/kit').Adapter} inner
 * @returns {import('@sveltejs/kit').Adapter}
 */
function withPlayerArchive(inner) {
	return {
		name: `${inner.name} + player archive`,
		async adapt(builder) {
			await inner.adapt(builder);
			const { buildPlayerArchive } = await import('./player/archive.js');
			builder.log.minor('Building the standalone player');
			await buildPlayerArchive('build/frontend');
		}
	};
}

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// Static, client-rendered single page: every unknown path falls back to index.html. The
		// standalone player is built after it and packed into the same folder.
		adapter: withPlayerArchive(
			adapter({
				pages: 'build/frontend',
				assets: 'build/frontend',
				fallback: 'index.html',
				strict: true
			})
		),
		files: {
			routes: 'frontend/routes',
			appTemplate: 'frontend/app.html',
			assets: 'frontend/static',
			lib: 'frontend/lib',
			hooks: {
				client: 'frontend/hooks.client',
				server: 'frontend/hooks.server',
				universal: 'frontend/hooks'
			}
		},
		typescript: {
			// Type-check every front-end folder, not only routes, and the benchmarks (a module they
			// import that moves fails the check).
			config: (tsconfig) => {
				tsconfig.include.push(
					'../frontend/**/*.ts',
					'../frontend/**/*.js',
					'../frontend/**/*.svelte',
					'../player/**/*.ts',
					'../player/**/*.js',
					'../player/**/*.svelte',
					'../host/e2e/**/*.ts',
					'../bench/**/*.ts'
				);
			}
		},
		alias: {
			$model: 'frontend/model',
			$runtime: 'frontend/runtime',
			$shell: 'frontend/shell',
			$storage: 'frontend/storage',
			'$map-editor': 'frontend/map-editor',
			'$event-editor': 'frontend/event-editor',
			$assets: 'frontend/assets',
			'$asset-packs': 'frontend/asset-packs'
		}
	}
};

export default config;
