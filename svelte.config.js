import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// Static, client-rendered single page: every unknown path falls back to index.html.
		adapter: adapter({
			pages: 'build/frontend',
			assets: 'build/frontend',
			fallback: 'index.html',
			strict: true
		}),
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
			// Type-check every front-end folder, not only routes.
			config: (tsconfig) => {
				tsconfig.include.push(
					'../frontend/**/*.ts',
					'../frontend/**/*.js',
					'../frontend/**/*.svelte',
					'../host/e2e/**/*.ts'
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
