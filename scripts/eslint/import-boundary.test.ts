// @vitest-environment node
import { ESLint, Linter } from 'eslint';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import importBoundary from './import-boundary.js';

const root = resolve(import.meta.dirname, '..', '..');
let options: unknown[];

// The rule's settings as the project's own config gives them to a runtime file (loading the
// config takes a while: it brings in the TypeScript and Svelte parsers).
beforeAll(async () => {
	const config = await new ESLint({ cwd: root }).calculateConfigForFile(
		resolve(root, 'frontend/runtime/a.ts')
	);
	const setting = config.rules['qm/import-boundary'];
	expect(setting[0]).toBe(2);
	options = setting.slice(1);
}, 120_000);

function boundaryErrors(file: string, code: string): string[] {
	const linter = new Linter({ cwd: root });
	const messages = linter.verify(
		code,
		{
			files: ['**/*.ts'],
			plugins: { qm: { rules: { 'import-boundary': importBoundary } } },
			languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
			rules: { 'qm/import-boundary': ['error', ...options] as Linter.RuleEntry }
		},
		{ filename: resolve(root, file) }
	);
	return messages.map((m) => m.message);
}

describe('import boundary of the model and the runtime', () => {
	it.each([
		['frontend/runtime/a.ts', "import { toastStore } from '$shell/toasts/toast-store.svelte';"],
		['frontend/runtime/terrain/a.ts', "import { serializeStory } from '../../storage/layout';"],
		['frontend/model/a.ts', "export * from '$map-editor/state';"],
		['frontend/model/stores/a.ts', "export const load = () => import('../../event-editor/x');"],
		['frontend/runtime/a.ts', "import Page from '../routes/editor/+page.svelte';"],
		['frontend/runtime/a.ts', "import '$asset-packs/pack';"]
	])('refuses %s: %s', (file, code) => {
		expect(boundaryErrors(file, code)).toEqual([expect.stringContaining('is editor code')]);
	});

	it.each([
		['frontend/runtime/a.ts', "import { defaultStory } from '$model/story';"],
		['frontend/runtime/terrain/a.ts', "import { x } from '../map-scene';"],
		['frontend/model/a.ts', "import JSZip from 'jszip';"],
		// Editor code may import anything; the rule only guards the model and the runtime.
		['frontend/shell/a.ts', "import { x } from '$runtime/world';\nimport { y } from '$storage/layout';"],
		// A folder of the runtime that happens to share an editor folder's name is its own.
		['frontend/runtime/assets/a.ts', "import { x } from './shell';"]
	])('allows %s: %s', (file, code) => {
		expect(boundaryErrors(file, code)).toEqual([]);
	});
});
