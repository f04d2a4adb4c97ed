import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutotileAsset } from '$model/story';
import { storyStore } from '$model/stores/story-store';
import { generateAutotileSheet } from './generate-autotile-sheet';
import EditorOnStory from './testing/EditorOnStory.svelte';
import {
	chooseFile,
	deferredGenerator,
	fakeSheets,
	folder,
	grass,
	projectFiles,
	settle,
	storyWith
} from './testing/fixtures';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('./generate-autotile-sheet', () => ({ generateAutotileSheet: vi.fn() }));

const generate = vi.mocked(generateAutotileSheet);
const olderSheet = 'data:image/png;base64,b2xkZXIgc2hlZXQ=';
const sand: AutotileAsset = {
	id: 'sand',
	name: 'Sand',
	tileSize: 16,
	terrainSrc: 'asset-src-sand.png',
	autoTilesetSrc: olderSheet,
	terrainMode: 'rpgmaker'
};
const lost: AutotileAsset = { ...grass, id: 'lost', name: 'Lost', terrainSrc: 'asset-gone.png' };

let files: ReturnType<typeof projectFiles>;
let app: ReturnType<typeof mount> | null = null;
let storyWrites = 0;
let stopCounting = () => {};

beforeEach(() => {
	storyWith(grass, sand, lost, { ...grass, id: 'blank', name: 'Blank', tileSize: 0 });
	files = projectFiles(['asset-src-grass.png', 'asset-src-sand.png', 'asset-other.png']);
	generate.mockReset();
	generate.mockImplementation(async (url, mode, size) => fakeSheets(url, mode, size));
	storyWrites = 0;
	let first = true;
	stopCounting = storyStore.subscribe(() => {
		if (!first) storyWrites++;
		first = false;
	});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	stopCounting();
	if (app) unmount(app);
	app = null;
	files.restore();
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

function showEditor(shownId: string) {
	const props = $state({ shownId });
	const target = document.createElement('div');
	document.body.appendChild(target);
	app = mount(EditorOnStory, { target, props, context: new Map([['folder_name', folder]]) });
	flushSync();
	return props;
}

const terrain = (id: string) => get(storyStore).terrains!.find((entry) => entry.id === id)!;
const previewSrc = () =>
	document.querySelector('img[alt="Auto tileset preview"]')?.getAttribute('src') ?? null;
const errorLine = () => document.querySelector('[role="alert"]')?.textContent?.trim() ?? '';
const formatButton = (name: string) =>
	[...document.querySelectorAll<HTMLButtonElement>('button[data-mode]')].find(
		(b) => b.textContent?.trim() === name
	)!;

describe('AutotileEditor', () => {
	it.each([
		['a sheet stored as a file', 'grass', fakeSheets('blob:asset-src-grass.png', 'wang', 16).preview],
		[
			'an older sheet stored as a data URL',
			'sand',
			fakeSheets('blob:asset-src-sand.png', 'rpgmaker', 16).preview
		],
		['a missing source', 'lost', null],
		['a blank tile size', 'blank', null]
	])(
		'opening an autotile with %s shows its preview and writes nothing to the story',
		async (_case, id, preview) => {
			const before = JSON.stringify(get(storyStore));
			showEditor(id);
			await settle();
			expect(previewSrc()).toBe(preview);
			expect(errorLine()).toBe('');
			expect(JSON.stringify(get(storyStore))).toBe(before);
			expect(storyWrites).toBe(0);
			expect(files.written).toEqual([]);
		}
	);

	it('shows the fields with the tile size locked and the source', async () => {
		showEditor('grass');
		await settle();
		const size = document.querySelector<HTMLInputElement>('input[type="number"]')!;
		expect([size.value, size.disabled]).toEqual(['16', true]);
		expect(document.querySelector<HTMLInputElement>('input[placeholder="Name..."]')!.value).toBe('Grass');
		expect(document.querySelector('img[alt="Autotile"]')).not.toBeNull();
		expect([...document.querySelectorAll('h4')].map((title) => title.textContent)).toEqual([
			'Autotile preview',
			'Autotile source'
		]);
	});

	it('a new format is generated, stored as an asset file and named in the record', async () => {
		showEditor('sand');
		await settle();
		formatButton('Wang').click();
		await settle();
		const record = terrain('sand');
		expect(record.terrainMode).toBe('wang');
		expect(record.autoTilesetSrc).toMatch(/^autotile-[a-z0-9]+-blob$/);
		expect(files.written).toEqual([record.autoTilesetSrc]);
		const bytes = await files.files.get(record.autoTilesetSrc)!.text();
		expect(bytes).toBe('blob:asset-src-sand.png|wang|16');
		expect(previewSrc()).toBe(fakeSheets('blob:asset-src-sand.png', 'wang', 16).preview);
	});

	it('a new source is generated and stored', async () => {
		showEditor('grass');
		await settle();
		document.querySelector<HTMLButtonElement>('[data-testid="image-upload-field"] button')!.click();
		flushSync();
		chooseFile(document, 'new grass.png');
		await settle();
		const record = terrain('grass');
		expect(record.terrainSrc).toMatch(/^asset-[a-z0-9]+-new-grass\.png$/);
		expect(record.autoTilesetSrc).toMatch(/^autotile-[a-z0-9]+-blob$/);
		expect(await files.files.get(record.autoTilesetSrc)!.text()).toBe(`blob:${record.terrainSrc}|wang|16`);
	});

	it('a slower earlier regeneration never replaces the newer one', async () => {
		showEditor('grass');
		await settle();
		const pending = deferredGenerator(generate);
		formatButton('RPG Maker').click();
		await settle();
		formatButton('Wang').click();
		await settle();
		expect(pending.map((run) => run.args[1])).toEqual(['rpgmaker', 'wang']);
		pending[1].finish();
		await settle();
		pending[0].finish();
		await settle();
		const record = terrain('grass');
		expect(record.terrainMode).toBe('wang');
		expect(files.written).toEqual([record.autoTilesetSrc]);
		expect(await files.files.get(record.autoTilesetSrc)!.text()).toBe('blob:asset-src-grass.png|wang|16');
		expect(previewSrc()).toBe(fakeSheets('blob:asset-src-grass.png', 'wang', 16).preview);
	});

	it("a run still going when another autotile is shown never lands in the other one's record", async () => {
		const props = showEditor('grass');
		await settle();
		const pending = deferredGenerator(generate);
		formatButton('RPG Maker').click();
		await settle();
		props.shownId = 'sand';
		flushSync();
		await settle();
		pending[0].finish();
		pending[1].finish();
		await settle();
		// The grass keeps the format it was given, with the sheet made for it.
		expect(terrain('grass').terrainMode).toBe('rpgmaker');
		expect(files.written).toEqual([terrain('grass').autoTilesetSrc]);
		expect(await files.files.get(terrain('grass').autoTilesetSrc)!.text()).toBe(
			'blob:asset-src-grass.png|rpgmaker|16'
		);
		expect(terrain('sand').autoTilesetSrc).toBe(olderSheet);
		expect(previewSrc()).toBe(fakeSheets('blob:asset-src-sand.png', 'rpgmaker', 16).preview);
	});

	it.each([
		{ what: 'the sheet made for the new format is stored', later: null, mode: 'rpgmaker' },
		{ what: 'a format changed again meanwhile keeps its own sheet', later: 'wang' as const, mode: null }
	])('leaving while the sheet of a new format is made: $what', async ({ later, mode }) => {
		showEditor('grass');
		await settle();
		const pending = deferredGenerator(generate);
		formatButton('RPG Maker').click();
		await settle();
		expect(terrain('grass')).toMatchObject({ terrainMode: 'rpgmaker', autoTilesetSrc: grass.autoTilesetSrc });
		unmount(app!);
		app = null;
		if (later)
			storyStore.update((story) => ({
				...story,
				terrains: story.terrains!.map((t) => (t.id === 'grass' ? { ...t, terrainMode: later } : t))
			}));
		pending[0].finish();
		await settle();
		const record = terrain('grass');
		if (mode) {
			expect(record.terrainMode).toBe(mode);
			expect(files.written).toEqual([record.autoTilesetSrc]);
			expect(await files.files.get(record.autoTilesetSrc)!.text()).toBe(
				`blob:asset-src-grass.png|${mode}|16`
			);
		} else {
			expect(record).toMatchObject({ terrainMode: later, autoTilesetSrc: grass.autoTilesetSrc });
		}
	});

	it('a failed generation keeps the sheet and shows one line under the preview', async () => {
		showEditor('grass');
		await settle();
		generate.mockRejectedValueOnce(new Error('the source image could not be loaded or decoded'));
		formatButton('RPG Maker').click();
		await settle();
		expect(errorLine()).toBe(
			'Could not generate autotile preview: the source image could not be loaded or decoded'
		);
		expect(terrain('grass').autoTilesetSrc).toBe(grass.autoTilesetSrc);
		expect(files.written).toEqual([]);
	});

	it('a failed write keeps the sheet and says so', async () => {
		showEditor('grass');
		await settle();
		files.failWritesWith('disk full');
		formatButton('RPG Maker').click();
		await settle();
		expect(errorLine()).toBe(
			'Could not save the generated autotile: Could not write asset locally disk full'
		);
		expect(terrain('grass').autoTilesetSrc).toBe(grass.autoTilesetSrc);
	});

	it.each([
		['a missing source', 'lost'],
		['a blank tile size', 'blank']
	])('changing the format of an autotile with %s keeps its sheet', async (_case, id) => {
		showEditor(id);
		await settle();
		formatButton('RPG Maker').click();
		await settle();
		expect(terrain(id).terrainMode).toBe('rpgmaker');
		expect(terrain(id).autoTilesetSrc).toBe(grass.autoTilesetSrc);
		expect(errorLine()).toBe('');
		expect(files.written).toEqual([]);
	});
});
