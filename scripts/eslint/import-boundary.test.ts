// @vitest-environment node
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const eslint = new ESLint({ cwd: new URL('../..', import.meta.url).pathname });

async function boundaryErrors(file: string, code: string): Promise<string[]> {
	const [result] = await eslint.lintText(code, { filePath: file });
	return result.messages.filter((m) => m.ruleId === 'qm/import-boundary').map((m) => m.message);
}

describe('import boundary of the model and the runtime', () => {
	it.each([
		['frontend/runtime/a.ts', "import { toastStore } from '$shell/toasts/toast-store.svelte';"],
		['frontend/runtime/terrain/a.ts', "import { serializeStory } from '../../storage/layout';"],
		['frontend/model/a.ts', "export * from '$map-editor/state';"],
		['frontend/model/stores/a.ts', "export const load = () => import('../../event-editor/x');"],
		['frontend/runtime/a.ts', "import Page from '../routes/editor/+page.svelte';"],
		['frontend/runtime/a.ts', "import '$asset-packs/pack';"]
	])('refuses %s: %s', async (file, code) => {
		expect(await boundaryErrors(file, code)).toEqual([expect.stringContaining('is editor code')]);
	});

	it.each([
		['frontend/runtime/a.ts', "import { defaultStory } from '$model/story';"],
		['frontend/runtime/terrain/a.ts', "import { x } from '../map-scene';"],
		['frontend/model/a.ts', "import JSZip from 'jszip';"],
		// Editor code may import anything; the rule only guards the model and the runtime.
		['frontend/shell/a.ts', "import { x } from '$runtime/world';\nimport { y } from '$storage/layout';"],
		// A folder of the runtime that happens to share an editor folder's name is its own.
		['frontend/runtime/assets/a.ts', "import { x } from './shell';"]
	])('allows %s: %s', async (file, code) => {
		expect(await boundaryErrors(file, code)).toEqual([]);
	});
});
