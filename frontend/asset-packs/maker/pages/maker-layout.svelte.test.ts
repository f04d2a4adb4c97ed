import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryFileSystem } from '../testing/memory-files';
import { makerProject } from '../project/maker-project.svelte';
import AssetPackMakerLayout from './AssetPackMakerLayout.svelte';

const manifestPath = 'qm-asset-pack-maker/pack.json';

let app: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
	vi.useRealTimers();
});

async function storedName(files: MemoryFileSystem): Promise<string | undefined> {
	const blob = await files.readFile(manifestPath);
	return blob ? (JSON.parse(await blob.text()) as { name: string }).name : undefined;
}

describe('the maker layout', () => {
	it('writes a change still waiting when the desktop program closes its window', async () => {
		const files = new MemoryFileSystem();
		app = mount(AssetPackMakerLayout, { target: document.body, props: { storage: () => files } });
		await vi.waitFor(() => expect(document.body.textContent).not.toContain('Loading project...'));
		expect(await storedName(files)).toBe('');

		vi.useFakeTimers();
		makerProject.updateMeta({ name: 'Closing Pack' });
		flushSync();
		// The window closes long before the automatic save's delay has run out.
		await window.__qmBeforeClose?.();
		expect(await storedName(files)).toBe('Closing Pack');
	});
});
