// Lint of the front end, its tests and tools: `npx eslint .` (also run by `make test`).
import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import importBoundary from './scripts/eslint/import-boundary.js';
import svelteConfig from './svelte.config.js';

const aliases = Object.fromEntries(
	Object.entries(svelteConfig.kit.alias).map(([alias, folder]) => [alias, folder])
);

export default ts.config(
	{
		ignores: ['build/', '.svelte-kit/', 'node_modules/', 'host/', 'frontend/static/', 'CMakeFiles/']
	},
	js.configs.recommended,
	...ts.configs.recommended,
	...svelte.configs.recommended,
	{
		languageOptions: { globals: { ...globals.browser, ...globals.node } }
	},
	{
		files: ['**/*.svelte', '**/*.svelte.ts', '**/*.svelte.js'],
		languageOptions: { parserOptions: { parser: ts.parser, extraFileExtensions: ['.svelte'], svelteConfig } }
	},
	{
		plugins: { qm: { rules: { 'import-boundary': importBoundary } } },
		rules: {
			'qm/import-boundary': [
				'error',
				{
					from: ['frontend/model', 'frontend/runtime'],
					forbidden: [
						'frontend/shell',
						'frontend/storage',
						'frontend/map-editor',
						'frontend/event-editor',
						'frontend/assets',
						'frontend/asset-packs',
						'frontend/routes'
					],
					aliases
				}
			],
			// The editor is served from the root with no base path, and most links leave the program.
			'svelte/no-navigation-without-resolve': 'off',
			'@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }]
		}
	}
);
