import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAutotileFromDraft, newAutotileDraft } from '$assets/autotiles/autotile-draft';
import { generateAutotileSheet } from '$assets/autotiles/generate-autotile-sheet';
import { uploadAsset } from '$assets/registry/asset-files';
import { installFakeImage, registerFakeImageSuffix, resetFakeImages } from '$assets/testing/fake-image';
import { button, click, dropFile, settle, typeInto } from '$assets/testing/create-harness';
import { loadAssetUrl } from '$runtime/asset-urls';
import { registerFolderAssetUrlSource } from '$runtime/game-seams';
import { resetAssetAccess, setAssetAccess } from '$shell/widgets/asset-access';
import type { MakerCreatePreset } from '../maker-create-dialogs';
import { makerProject } from '../project/maker-project.svelte';
import { MemoryFileSystem } from '../testing/memory-files';
import { installMakerWorkspace } from '../workspace/install-workspace';
import { makerWorkspaceProjectId, setMakerWorkspaceFileSystem } from '../workspace/maker-workspace';
import MakerCreateAnimationsDialog from './MakerCreateAnimationsDialog.svelte';
import MakerCreateAudioDialog from './MakerCreateAudioDialog.svelte';
import MakerCreateAutotileDialog from './MakerCreateAutotileDialog.svelte';
import MakerCreateImageDialog from './MakerCreateImageDialog.svelte';
import MakerCreateMapObjectDialog from './MakerCreateMapObjectDialog.svelte';
import MakerCreateTilesetDialog from './MakerCreateTilesetDialog.svelte';
import { makerRecordTarget } from './maker-record-target';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$runtime/start-game', () => ({ restartGame: vi.fn(async () => {}) }));
vi.mock('$assets/strips/build-animation-strip', () => ({
	buildAnimationStrip: vi.fn(async () => new Blob(['strip'], { type: 'image/png' }))
}));
vi.mock('$assets/autotiles/generate-autotile-sheet', () => ({ generateAutotileSheet: vi.fn() }));
/** Uploads with a prefix named here answer no reference (as a storage that refuses quietly would). */
const uploads = vi.hoisted(() => ({ noReference: new Set<string>() }));
vi.mock('$assets/registry/asset-files', async (importActual) => {
	const actual = await importActual<typeof import('$assets/registry/asset-files')>();
	return {
		...actual,
		uploadAsset: vi.fn(async (...args: Parameters<typeof actual.uploadAsset>) => {
			if (uploads.noReference.has(args[2]?.prefix ?? 'asset')) return '';
			return actual.uploadAsset(...args);
		})
	};
});

let files: MemoryFileSystem;
let cleanups: (() => void)[] = [];
const apps: ReturnType<typeof mount>[] = [];

beforeEach(() => {
	installFakeImage();
	files = new MemoryFileSystem();
	cleanups = [
		setMakerWorkspaceFileSystem(files),
		installMakerWorkspace(),
		// The test DOM loads no pictures: references get URLs the fake image knows by their ending.
		registerFolderAssetUrlSource(makerWorkspaceProjectId, { getAssetUrl: async (ref) => `maker://${ref}` })
	];
	setAssetAccess({
		uploadAsset: (folder, file) => uploadAsset(folder ?? '', file),
		loadAssetUrl: (reference, folder) => loadAssetUrl(reference, folder ?? '')
	});
	makerProject.resetProject();
	uploads.noReference.clear();
	vi.mocked(generateAutotileSheet).mockImplementation(async (url) => ({
		output: `data:image/png;base64,${btoa(`sheet of ${url}`)}`,
		preview: 'data:image/png;base64,cHJldmlldw=='
	}));
});
afterEach(() => {
	apps.splice(0).forEach((app) => unmount(app));
	document.body.innerHTML = '';
	for (const cleanup of cleanups.reverse()) cleanup();
	resetAssetAccess();
	resetFakeImages();
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

interface Mounted {
	root: HTMLElement;
	open(preset?: MakerCreatePreset): Promise<void>;
	calls: unknown[][];
}

/** Mounts a maker dialog in the maker's page context; `calls` records what it reported. */
function mountDialog(component: Component<never>, props: Record<string, unknown> = {}): Mounted {
	const calls: unknown[][] = [];
	const root = document.createElement('div');
	document.body.appendChild(root);
	const app = mount(component as Component<Record<string, unknown>>, {
		target: root,
		props: {
			oncreated: (id: string) => calls.push(['created', id]),
			oncreatedall: (ids: string[], roles?: unknown) => calls.push(['createdall', ids, roles]),
			...props
		},
		context: new Map([['folder_name', makerWorkspaceProjectId]])
	});
	apps.push(app);
	const handle = app as unknown as { open(preset?: MakerCreatePreset): void };
	return {
		root,
		calls,
		async open(preset) {
			handle.open(preset);
			await settle();
		}
	};
}

/** A file already in the workspace, as the page hands a dropped one over. */
async function stored(name: string, type = 'image/png'): Promise<MakerCreatePreset> {
	const assetKey = await uploadAsset(makerWorkspaceProjectId, new File(['x'], name, { type }));
	return { assetKey, fileName: name.replace(/\.[^.]+$/, ''), mimeType: type };
}

function field(root: ParentNode, label: string): HTMLInputElement {
	const caption = [...root.querySelectorAll('label')].find((entry) => entry.textContent?.trim() === label);
	const control = caption && document.getElementById(caption.htmlFor);
	if (!control) throw new Error(`no field ${label}`);
	return control as HTMLInputElement;
}

const errorLine = (root: ParentNode) => root.querySelector('[role="alert"]')?.textContent?.trim() ?? '';
const heading = (root: ParentNode) => root.querySelector('h3')?.textContent?.trim();
const draftRows = (root: ParentNode) => [...root.querySelectorAll('[data-testid="animation-draft-row"]')];
const workspaceFiles = (prefix: string) =>
	[...files.files.keys()].filter((path) => path.startsWith(`qm-asset-pack-maker/assets/${prefix}/`));

// Sheets of 16 px frames are drawn at scale 2: 32 px cells at the page's origin.
function dragRun(root: ParentNode, row: number, lastCol: number) {
	const at = (col: number) => ({ clientX: col * 32 + 16, clientY: row * 32 + 16, bubbles: true, button: 0 });
	root.querySelector('[data-testid="frame-grid"]')!.dispatchEvent(new MouseEvent('mousedown', at(0)));
	window.dispatchEvent(new MouseEvent('mousemove', at(lastCol)));
	window.dispatchEvent(new MouseEvent('mouseup', at(lastCol)));
	flushSync();
}

function chooseRole(root: ParentNode, index: number, role: string) {
	const select = draftRows(root)[index].querySelector('select')!;
	select.value = role;
	select.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

describe('the maker animations dialog', () => {
	it('makes a static NPC from one image: one animation of the whole image at rate 1 in the four walking slots', async () => {
		registerFakeImageSuffix('statue.png', 24, 40);
		const dialog = mountDialog(MakerCreateAnimationsDialog as Component<never>, { mode: 'npc' });
		await dialog.open(await stored('statue.png'));
		expect(heading(dialog.root)).toBe('Create NPC');
		// The preset names the NPC.
		expect(field(dialog.root, 'NPC name').value).toBe('statue');
		typeInto(field(dialog.root, 'NPC name'), '  Old statue ');
		dialog.root.querySelector<HTMLInputElement>('input[aria-label="Static"]')!.click();
		await settle();
		await click(button(dialog.root, 'Create NPC'));

		const [animation] = makerProject.project.assets.animations;
		expect(animation).toEqual({
			id: expect.stringMatching(/^animation-[0-9a-f]{8}$/),
			name: 'Old statue',
			url: expect.stringMatching(/^asset\/.*statue\.png$/),
			frameWidth: 24,
			frameHeight: 40,
			frameRate: 1,
			margin: 0,
			spacing: 0
		});
		const [npc] = makerProject.project.assets.npcs;
		expect(npc).toEqual({
			id: expect.stringMatching(/^npc-[0-9a-f]{8}$/),
			name: 'Old statue',
			key: 'old_statue',
			description: '',
			animations: [animation.id],
			animationSet: {
				up: animation.id,
				down: animation.id,
				left: animation.id,
				right: animation.id,
				idleUp: '',
				idleDown: '',
				idleLeft: '',
				idleRight: ''
			},
			portraits: [],
			dialogueSoundProfiles: []
		});
		expect(dialog.calls).toEqual([['created', npc.id]]);
		expect(dialog.root.querySelector('dialog')!.open).toBe(false);
	});

	it.each([
		['one frame high', [64, 16], ['animation']],
		['two frames high', [64, 32], []]
	])('offers a sheet %s the runs %j', async (_name, [width, height], runs) => {
		registerFakeImageSuffix('sheet.png', width, height);
		const dialog = mountDialog(MakerCreateAnimationsDialog as Component<never>);
		await dialog.open(await stored('sheet.png'));
		expect(heading(dialog.root)).toBe('Add sprite sheet');
		await click(button(dialog.root, /^Define animations/));
		expect(heading(dialog.root)).toBe('Define animations');
		expect(
			draftRows(dialog.root).map(
				(row) => row.querySelector<HTMLInputElement>('input[aria-label="Name"]')!.value
			)
		).toEqual(runs);
		// Roles are hidden unless asked for.
		expect(dialog.root.querySelector('[data-testid="animation-draft-row"] select')).toBeNull();
	});

	it('gives a role to the later of two runs that have it, and reports every id with the roles', async () => {
		registerFakeImageSuffix('hero.png', 64, 48);
		const dialog = mountDialog(MakerCreateAnimationsDialog as Component<never>, { showRoles: true });
		await dialog.open(await stored('hero.png'));
		await click(button(dialog.root, /^Define animations/));
		dragRun(dialog.root, 0, 3);
		dragRun(dialog.root, 1, 3);
		dragRun(dialog.root, 2, 1);
		chooseRole(dialog.root, 0, 'left');
		chooseRole(dialog.root, 1, 'left');
		chooseRole(dialog.root, 2, 'idleDown');
		await click(button(dialog.root, 'Create animations'));

		const records = makerProject.project.assets.animations;
		const ids = records.map((record) => record.id);
		expect(records.map((record) => [record.name, record.frameRate, record.hidden])).toEqual([
			['animation_1', 4, undefined],
			['animation_2', 4, undefined],
			['animation_3', 4, undefined]
		]);
		expect(new Set(ids).size).toBe(3);
		expect(workspaceFiles('anim')).toHaveLength(3);
		expect(records.every((record) => files.files.has(`qm-asset-pack-maker/assets/${record.url}`))).toBe(true);
		expect(dialog.calls).toEqual([
			['createdall', ids, { left: ids[1], idleDown: ids[2] }],
			['created', ids[2]]
		]);
	});

	it.each([
		[
			'a strip upload gives no reference',
			() => uploads.noReference.add('anim'),
			'Failed to save animation strip.'
		],
		[
			'the second strip cannot be written',
			() => {
				let strips = 0;
				files.failWrite = (path) => path.includes('/anim/') && ++strips === 2;
			},
			'Error creating asset: animation "animation_2": Could not write asset locally disk full: qm-asset-pack-maker/assets/anim/'
		]
	])('adds no record at all when %s', async (_name, breakIt, message) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		registerFakeImageSuffix('sheet.png', 64, 32);
		const dialog = mountDialog(MakerCreateAnimationsDialog as Component<never>, { mode: 'npc' });
		await dialog.open(await stored('sheet.png'));
		await click(button(dialog.root, /^Define animations/));
		dragRun(dialog.root, 0, 3);
		dragRun(dialog.root, 1, 3);
		breakIt();
		await click(button(dialog.root, 'Create NPC'));
		expect(errorLine(dialog.root)).toContain(message);
		expect(makerProject.project.assets.animations).toEqual([]);
		expect(makerProject.project.assets.npcs).toEqual([]);
		expect(dialog.calls).toEqual([]);
		expect(dialog.root.querySelector('dialog')!.open).toBe(true);
	});
});

describe('the maker image, audio and tileset dialogs', () => {
	it.each([
		[
			'image',
			MakerCreateImageDialog,
			'Create image',
			'Image name',
			'Upload an image before creating this asset.',
			'Untitled image',
			'url'
		],
		[
			'audio',
			MakerCreateAudioDialog,
			'Create audio',
			'Audio name',
			'Upload an audio file before creating this asset.',
			'Untitled audio',
			'key'
		],
		[
			'tileset',
			MakerCreateTilesetDialog,
			'Create tileset',
			'Tileset name',
			'Upload a tileset image before creating this asset.',
			'Untitled tileset',
			'src'
		]
	] as const)(
		'the %s dialog asks for a file, takes a preset, trims the name and uses the default for a blank one',
		async (kind, component, title, nameLabel, noFile, untitled, fileField) => {
			vi.stubGlobal('fetch', async () => new Response(new Blob(['x'])));
			const dialog = mountDialog(component as Component<never>);
			const collection = { image: 'images', audio: 'audio', tileset: 'tilesets' } as const;
			const records = () =>
				makerProject.project.assets[collection[kind]] as unknown as Record<string, unknown>[];
			await dialog.open();
			expect(heading(dialog.root)).toBe(title);
			await click(button(dialog.root, title));
			expect(errorLine(dialog.root)).toBe(noFile);
			expect(records()).toEqual([]);

			// A preset fills the file and the name; the name is trimmed.
			const preset = await stored(kind === 'audio' ? 'battle theme.ogg' : 'chest.png');
			await dialog.open(preset);
			expect(errorLine(dialog.root)).toBe('');
			expect(field(dialog.root, nameLabel).value).toBe(preset.fileName);
			typeInto(field(dialog.root, nameLabel), `  ${preset.fileName} `);
			await click(button(dialog.root, title));
			// A blank name gives the default.
			await dialog.open(preset);
			typeInto(field(dialog.root, nameLabel), '   ');
			await click(button(dialog.root, title));

			expect(records().map((record) => [record.name, record[fileField]])).toEqual([
				[preset.fileName, preset.assetKey],
				[untitled, preset.assetKey]
			]);
			expect(records().every((record) => !('hidden' in record))).toBe(true);
			expect(dialog.calls).toEqual(records().map((record) => ['created', record.id]));
		}
	);

	it('starts tilesets at 16 px for the pack and falls back to 16 for a size that is no tile size', async () => {
		const dialog = mountDialog(MakerCreateTilesetDialog as Component<never>);
		await dialog.open(await stored('forest.png'));
		expect(dialog.root.querySelector('p')?.textContent?.replace(/\s+/g, ' ')).toContain(
			'Upload a 16px tile tileset for your pack.'
		);
		typeInto(field(dialog.root, 'Tile size'), '0');
		await click(button(dialog.root, 'Create tileset'));
		expect(makerProject.project.assets.tilesets[0]).toMatchObject({ name: 'forest', tileSize: 16 });
	});
});

describe('the maker map object dialog', () => {
	it('makes a static map object from a preset with the maker texts', async () => {
		const dialog = mountDialog(MakerCreateMapObjectDialog as Component<never>);
		await dialog.open(await stored('rock.png'));
		expect(heading(dialog.root)).toBe('Create map object');
		await click(button(dialog.root, /^Configure/));
		expect(heading(dialog.root)).toBe('Configure map object');
		await click(button(dialog.root, 'Create map object'));
		const [object] = makerProject.project.assets.mapObjects;
		expect(object).toEqual({
			id: expect.stringMatching(/^map-object-[0-9a-f]{8}$/),
			name: 'rock',
			src: expect.stringMatching(/^asset\/.*rock\.png$/),
			type: 'static',
			collisionBox: null
		});
		expect(dialog.calls).toEqual([['created', object.id]]);
	});
});

describe('the maker autotile dialog', () => {
	it('generates the sheet of a preset and stores it as a workspace file of the new autotile', async () => {
		const dialog = mountDialog(MakerCreateAutotileDialog as Component<never>);
		const preset = await stored('grass.png');
		await dialog.open(preset);
		expect(dialog.root.textContent).toContain('Upload a 16px autotile following the selected format.');
		expect(generateAutotileSheet).toHaveBeenCalledWith(`maker://${preset.assetKey}`, 'wang', 16);
		await click(button(dialog.root, 'Create autotile'));
		const [autotile] = makerProject.project.assets.autotiles;
		expect(autotile).toEqual({
			id: expect.stringMatching(/^autotile-[0-9a-f]{8}$/),
			name: 'grass',
			tileSize: 16,
			terrainSrc: preset.assetKey,
			autoTilesetSrc: expect.stringMatching(/^autotile\/.*blob$/),
			terrainMode: 'wang'
		});
		expect(await files.text(`qm-asset-pack-maker/assets/${autotile.autoTilesetSrc}`)).toBe(
			`sheet of maker://${preset.assetKey}`
		);
		expect(dialog.calls).toEqual([['created', autotile.id]]);
	});

	it('refuses to create before the sheet was generated, and adds nothing', async () => {
		const draft = { ...newAutotileDraft(16), terrainSrc: 'asset/x-grass.png' };
		const outcome = await createAutotileFromDraft(draft, makerWorkspaceProjectId, 16, makerRecordTarget());
		expect(outcome).toEqual({ message: 'Generate an autotile preview before creating this asset.' });
		expect(makerProject.project.assets.autotiles).toEqual([]);
		expect(workspaceFiles('autotile')).toEqual([]);
	});
});

describe('opening a maker dialog', () => {
	it('clears what the last opening left before it applies the preset', async () => {
		registerFakeImageSuffix('a.png', 16, 16);
		const dialog = mountDialog(MakerCreateAnimationsDialog as Component<never>, { mode: 'npc' });
		await dialog.open(await stored('a.png'));
		typeInto(field(dialog.root, 'Frame width (px)'), '32');
		// Opened again while open: a fresh form with the new file.
		await dialog.open(await stored('b.png'));
		expect(field(dialog.root, 'NPC name').value).toBe('b');
		expect(field(dialog.root, 'Frame width (px)').value).toBe('16');
		await click(button(dialog.root, 'Cancel'));
		await dialog.open();
		expect(field(dialog.root, 'NPC name').value).toBe('');
		expect(dialog.root.textContent).toContain('Drop or paste spritesheet image');
		expect(dialog.root.querySelectorAll('dialog')).toHaveLength(1);
	});

	it('uploads a file chosen in the dialog into the workspace', async () => {
		const dialog = mountDialog(MakerCreateImageDialog as Component<never>);
		await dialog.open();
		await dropFile(dialog.root, 'treasure chest.png');
		await click(button(dialog.root, 'Create image'));
		const [image] = makerProject.project.assets.images;
		expect(image.name).toBe('treasure chest');
		expect(files.files.has(`qm-asset-pack-maker/assets/${image.url}`)).toBe(true);
	});
});
