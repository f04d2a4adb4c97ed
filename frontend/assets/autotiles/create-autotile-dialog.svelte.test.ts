import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { activeMap } from '$model/stores/active-map';
import { storyStore } from '$model/stores/story-store';
import CreateAutotileDialog from './CreateAutotileDialog.svelte';
import { generateAutotileSheet } from './generate-autotile-sheet';
import {
	chooseFile,
	deferredGenerator,
	fakeSheets,
	folder,
	projectFiles,
	settle,
	storyWith
} from './testing/fixtures';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('./generate-autotile-sheet', () => ({ generateAutotileSheet: vi.fn() }));
const { restartGame } = vi.hoisted(() => ({ restartGame: vi.fn(async () => {}) }));
vi.mock('$runtime/start-game', () => ({ restartGame }));

const generate = vi.mocked(generateAutotileSheet);

let files: ReturnType<typeof projectFiles>;
let app: ReturnType<typeof mount> | null = null;
interface DialogProps {
	open: boolean;
	onclose: Mock<() => void>;
	oncreated: Mock<(id: string) => void>;
	restartOnCreate?: boolean;
	tileSize?: number;
}

beforeEach(() => {
	storyWith();
	files = projectFiles([]);
	generate.mockReset();
	generate.mockImplementation(async (url, mode, size) => fakeSheets(url, mode, size));
	restartGame.mockClear();
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	if (app) unmount(app);
	app = null;
	files.restore();
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

function openDialog(extra: Partial<DialogProps> = {}) {
	const state: DialogProps = $state({
		open: true,
		onclose: vi.fn<() => void>(),
		oncreated: vi.fn<(id: string) => void>(),
		...extra
	});
	state.onclose.mockImplementation(() => (state.open = false));
	const target = document.createElement('div');
	document.body.appendChild(target);
	app = mount(CreateAutotileDialog, { target, props: state, context: new Map([['folder_name', folder]]) });
	flushSync();
	return state;
}

const dialog = () => document.querySelector<HTMLDialogElement>('dialog[aria-label="Create autotile"]')!;
const createButton = () =>
	[...dialog().querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Create autotile')!;
const tileSizeField = () => dialog().querySelector<HTMLInputElement>('input[type="number"]')!;
const errorLine = () => dialog().querySelector('[role="alert"]')?.textContent?.trim() ?? '';
const previewImage = () => dialog().querySelector<HTMLImageElement>('img[alt="Auto tileset preview"]');
const formatButton = (name: string) =>
	[...dialog().querySelectorAll<HTMLButtonElement>('button[data-mode]')].find(
		(b) => b.textContent?.trim() === name
	)!;

async function upload(name = 'Grass tiles.png') {
	chooseFile(dialog(), name);
	await settle();
}

function setTileSize(value: string) {
	tileSizeField().value = value;
	tileSizeField().dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

describe('CreateAutotileDialog', () => {
	it('opens with the heading, the instructions at the map tile size, the fields and a disabled "Create autotile"', () => {
		openDialog({ tileSize: 24 });
		expect(dialog().open).toBe(true);
		expect(dialog().querySelector('h3')?.textContent).toBe('Create autotile');
		const intro = dialog().querySelector('[data-testid="create-autotile-intro"]')!;
		expect(intro.querySelector('strong')?.textContent).toBe('24px autotile');
		expect(intro.textContent?.replace(/\s+/g, ' ').trim()).toBe(
			'Upload a 24px autotile following the selected format. Dark areas represent borders and light areas are inside tiles.'
		);
		expect(dialog().querySelector('[aria-label="Drop or paste autotile source"]')).not.toBeNull();
		expect(tileSizeField().value).toBe('24');
		expect(tileSizeField().disabled).toBe(false);
		expect(formatButton('Wang').getAttribute('aria-pressed')).toBe('true');
		expect(formatButton('Wang').disabled).toBe(true);
		expect(createButton().disabled).toBe(true);
	});

	it('takes the active map tile size when none is asked for, else 16', () => {
		const story = storyWith();
		story.maps[0].tileSize = 32;
		storyStore.set(story);
		activeMap.set('meadow');
		openDialog();
		expect(tileSizeField().value).toBe('32');
		unmount(app!);
		activeMap.set(null);
		openDialog();
		expect(tileSizeField().value).toBe('16');
	});

	it('generates after an upload, names the draft after the file and creates the autotile with its sheet as a file', async () => {
		const state = openDialog();
		await upload('Grass tiles.png');
		const source = files.written[0];
		expect(source).toMatch(/^asset-[a-z0-9]+-Grass-tiles\.png$/);
		expect(generate).toHaveBeenLastCalledWith(`blob:${source}`, 'wang', 16);
		expect(previewImage()?.getAttribute('src')).toBe(fakeSheets(`blob:${source}`, 'wang', 16).preview);
		expect(dialog().querySelector<HTMLInputElement>('input[placeholder="Name..."]')!.value).toBe(
			'Grass tiles'
		);
		expect(dialog().querySelector('img[alt="Uploaded autotile"]')).not.toBeNull();

		formatButton('RPG Maker').click();
		await settle();
		expect(generate).toHaveBeenLastCalledWith(`blob:${source}`, 'rpgmaker', 16);

		createButton().click();
		await settle();
		const [record] = get(storyStore).terrains!;
		expect(record).toEqual({
			id: expect.stringMatching(/^[a-z0-9]{1,8}$/),
			name: 'Grass tiles',
			tileSize: 16,
			terrainSrc: source,
			autoTilesetSrc: expect.stringMatching(/^autotile-[a-z0-9]+-blob$/),
			terrainMode: 'rpgmaker'
		});
		// The stored file holds the generated bytes.
		const stored = files.files.get(record.autoTilesetSrc)!;
		expect(new TextDecoder().decode(await stored.arrayBuffer())).toBe(`blob:${source}|rpgmaker|16`);
		expect(state.oncreated).toHaveBeenCalledWith(record.id);
		expect(state.onclose).toHaveBeenCalledTimes(1);
		expect(dialog().open).toBe(false);
		expect(restartGame).toHaveBeenCalledTimes(1);
	});

	it('does not restart the game when told not to', async () => {
		openDialog({ restartOnCreate: false });
		await upload();
		createButton().click();
		await settle();
		expect(get(storyStore).terrains).toHaveLength(1);
		expect(restartGame).not.toHaveBeenCalled();
	});

	it.each([
		[
			'an output without a base64 part',
			'data:image/png,abc',
			'Generate an autotile preview before creating this asset.'
		],
		['an empty payload', 'data:image/png;base64,', 'Autotile generation output is invalid.'],
		['a payload that is not base64', 'data:image/png;base64,@@@', /^Could not create autotile: /]
	])('"Create autotile" after %s shows its message and adds nothing', async (_case, output, message) => {
		generate.mockImplementation(async () => ({ output, preview: 'data:image/png;base64,cHJldmlldw==' }));
		const state = openDialog();
		await upload();
		createButton().click();
		await settle();
		expect(errorLine()).toMatch(message);
		expect(get(storyStore).terrains ?? []).toEqual([]);
		expect(state.oncreated).not.toHaveBeenCalled();
		expect(dialog().open).toBe(true);
	});

	it('a failed sheet upload shows "Could not create autotile: …" and keeps the dialog open', async () => {
		openDialog();
		await upload();
		files.failWritesWith('disk full');
		createButton().click();
		await settle();
		expect(errorLine()).toBe('Could not create autotile: Could not write asset locally disk full');
		expect(get(storyStore).terrains ?? []).toEqual([]);
		expect(dialog().open).toBe(true);
	});

	it('a generation failure shows one line, clears the preview and disables "Create autotile"', async () => {
		openDialog();
		await upload();
		expect(createButton().disabled).toBe(false);
		generate.mockRejectedValueOnce(new Error('the source image could not be loaded or decoded'));
		formatButton('RPG Maker').click();
		await settle();
		expect(errorLine()).toBe(
			'Could not generate autotile preview: the source image could not be loaded or decoded'
		);
		expect(previewImage()).toBeNull();
		expect(createButton().disabled).toBe(true);
		// A later good run clears the line.
		formatButton('Wang').click();
		await settle();
		expect(errorLine()).toBe('');
		expect(createButton().disabled).toBe(false);
	});

	it.each([
		['', false],
		['0', false],
		['24', true]
	])('a tile size of "%s" leaves "Create autotile" enabled: %s', async (value, enabled) => {
		openDialog();
		await upload();
		setTileSize(value);
		await settle();
		expect(createButton().disabled).toBe(!enabled);
		expect(previewImage() !== null).toBe(enabled);
		expect(dialog().querySelector('strong')?.textContent).toBe(`${value}px autotile`);
	});

	it('a slower earlier regeneration never replaces the newer one', async () => {
		openDialog();
		const pending = deferredGenerator(generate);
		await upload();
		formatButton('RPG Maker').click();
		await settle();
		expect(pending.map((run) => run.args[1])).toEqual(['wang', 'rpgmaker']);
		pending[1].finish();
		await settle();
		pending[0].finish();
		await settle();
		expect(previewImage()?.getAttribute('src')).toBe(fakeSheets(...pending[1].args).preview);
		createButton().click();
		await settle();
		expect(get(storyStore).terrains?.[0].terrainMode).toBe('rpgmaker');
		const stored = files.files.get(get(storyStore).terrains![0].autoTilesetSrc)!;
		expect(new TextDecoder().decode(await stored.arrayBuffer())).toMatch(/\|rpgmaker\|16$/);
	});

	it('"Create autotile" waits for the running regeneration', async () => {
		openDialog();
		const pending = deferredGenerator(generate);
		await upload();
		pending[0].finish();
		await settle();
		setTileSize('24');
		await settle();
		expect(createButton().disabled).toBe(true);
		pending[1].finish();
		await settle();
		expect(createButton().disabled).toBe(false);
	});

	it('"Cancel" closes without creating, and opening again starts from a fresh working copy', async () => {
		const state = openDialog();
		await upload();
		[...dialog().querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Cancel')!.click();
		await settle();
		expect(state.onclose).toHaveBeenCalledTimes(1);
		expect(dialog().open).toBe(false);
		state.open = true;
		flushSync();
		expect(dialog().open).toBe(true);
		expect(previewImage()).toBeNull();
		expect(dialog().querySelector<HTMLInputElement>('input[placeholder="Name..."]')!.value).toBe('');
		expect(createButton().disabled).toBe(true);
		expect(get(storyStore).terrains ?? []).toEqual([]);
	});
});
