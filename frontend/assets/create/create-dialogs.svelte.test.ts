import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnimationAsset, Character, MapObjectDefinition, StoryMap, TilesetAsset } from '$model';
import { activeMap } from '$model';
import { storyRevision, storyStore } from '$model/stores/story-store';
import { registerFakeImageSuffix } from '../testing/fake-image';
import {
	button,
	click,
	dropFile,
	setUpTestProject,
	settle,
	typeInto,
	type TestProject
} from '../testing/create-harness';
import CreateAnimationDialog from './CreateAnimationDialog.svelte';
import CreateAudioDialog from './CreateAudioDialog.svelte';
import CreateImageDialog from './CreateImageDialog.svelte';
import CreateMapObjectDialog from './CreateMapObjectDialog.svelte';
import CreateTilesetDialog from './CreateTilesetDialog.svelte';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

/**
 * The strip cutter: records what it was asked to cut; a test may hold it back with a gate (from
 * the cut numbered `gateFrom` on, 1 = the first).
 */
const strips = vi.hoisted(() => ({
	calls: [] as number[][],
	gate: null as Promise<void> | null,
	gateFrom: 1
}));
vi.mock('../strips/build-animation-strip', () => ({
	buildAnimationStrip: vi.fn(async (_url: string, ...cells: number[]) => {
		strips.calls.push(cells);
		if (strips.gate && strips.calls.length >= strips.gateFrom) await strips.gate;
		return new Blob(['strip'], { type: 'image/png' });
	})
}));
const restarts = vi.hoisted(() => ({ count: 0 }));
vi.mock('$runtime/start-game', () => ({
	restartGame: vi.fn(async () => {
		restarts.count++;
	})
}));

let project: TestProject;
beforeEach(() => {
	strips.calls = [];
	strips.gate = null;
	strips.gateFrom = 1;
	restarts.count = 0;
	HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as never;
	project = setUpTestProject();
});
afterEach(() => {
	project.restore();
	activeMap.clear();
	vi.restoreAllMocks();
});

/** Dialog props a test reads back: the callbacks' calls, in order. */
function dialogProps(extra: Record<string, unknown> = {}) {
	const calls: unknown[][] = [];
	const props = $state({
		open: true,
		onclose: () => calls.push(['close']),
		oncreated: (id: string) => calls.push(['created', id]),
		oncreatedall: (ids: string[], roles: unknown) => calls.push(['createdall', ids, roles]),
		...extra
	});
	return { props, calls };
}

/** The control a field label names. */
function field(root: ParentNode, label: string): HTMLInputElement {
	const caption = [...root.querySelectorAll('label')].find((entry) => entry.textContent?.trim() === label);
	const control = caption && document.getElementById(caption.htmlFor);
	if (!control) throw new Error(`no field ${label}`);
	return control as HTMLInputElement;
}

const draftRows = (root: ParentNode) => [...root.querySelectorAll('[data-testid="animation-draft-row"]')];
const draftNames = (root: ParentNode) =>
	draftRows(root).map((row) => row.querySelector<HTMLInputElement>('input[aria-label="Name"]')!.value);

// The sheet's grid is drawn at scale 2 for these small sheets: 32 px cells at the page's origin.
const cell = 32;
function dragOnGrid(root: ParentNode, from: [number, number], to: [number, number]) {
	const at = (col: number, row: number) => ({
		clientX: col * cell + cell / 2,
		clientY: row * cell + cell / 2,
		bubbles: true,
		button: 0
	});
	root.querySelector('[data-testid="frame-grid"]')!.dispatchEvent(new MouseEvent('mousedown', at(...from)));
	window.dispatchEvent(new MouseEvent('mousemove', at(...to)));
	window.dispatchEvent(new MouseEvent('mouseup', at(...to)));
	flushSync();
}

async function toStepTwo(root: HTMLElement, sheet: string, frame = 16) {
	await dropFile(root, sheet);
	typeInto(field(root, 'Frame width (px)'), String(frame));
	typeInto(field(root, 'Frame height (px)'), String(frame));
	await click(button(root, /^Define animations/));
}

describe('CreateAnimationDialog', () => {
	it.each([
		['96 x 16', [96, 16], ['animation'], [0, 0, 5, 0]],
		['100 x 16 (the last 4 px are no frame)', [100, 16], ['animation'], [0, 0, 5, 0]],
		['96 x 32', [96, 32], [], null],
		['8 x 16 (narrower than a frame)', [8, 16], [], null]
	])('a %s sheet of 16 px frames opens the second step with %j', async (_name, size, names, cut) => {
		registerFakeImageSuffix('sheet.png', size[0], size[1]);
		const { props, calls } = dialogProps();
		const root = project.mount(CreateAnimationDialog, props);
		await settle();
		expect(root.querySelector('h3')?.textContent).toBe('Add sprite sheet');
		await toStepTwo(root, 'sheet.png');
		expect(root.querySelector('h3')?.textContent).toBe('Define animations');
		expect(draftNames(root)).toEqual(names);
		const create = button(root, 'Create animations');
		expect(create.disabled).toBe(names.length === 0);
		if (!cut) return;
		await click(create);
		expect(strips.calls).toEqual([[16, 16, ...cut]]);
		const [record] = project.story().animations;
		expect(record).toEqual({
			id: record.id,
			name: 'animation',
			url: expect.stringMatching(/^anim-[0-9a-z]+-blob$/),
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		});
		expect(project.files.has(record.url)).toBe(true);
		expect(calls).toEqual([['createdall', [record.id], null], ['created', record.id], ['close']]);
	});

	it('keeps "Create animations" disabled while a draft name is only blanks', async () => {
		registerFakeImageSuffix('sheet.png', 64, 16);
		const root = project.mount(CreateAnimationDialog, dialogProps().props);
		await toStepTwo(root, 'sheet.png');
		const name = draftRows(root)[0].querySelector<HTMLInputElement>('input[aria-label="Name"]')!;
		typeInto(name, '   ');
		expect(button(root, 'Create animations').disabled).toBe(true);
		typeInto(name, ' walk ');
		expect(button(root, 'Create animations').disabled).toBe(false);
		await click(button(root, 'Create animations'));
		expect(project.story().animations.map((animation) => animation.name)).toEqual(['walk']);
	});

	it('makes an NPC whose roles "left" and "idleLeft" fill those slots and leave "" in the others', async () => {
		registerFakeImageSuffix('hero.png', 64, 32);
		const { props, calls } = dialogProps({ mode: 'npc', showRoles: true });
		const root = project.mount(CreateAnimationDialog, props);
		await settle();
		expect(root.querySelector('h3')?.textContent).toBe('Create NPC');
		typeInto(field(root, 'NPC name'), '  Old Baker ');
		await toStepTwo(root, 'hero.png');
		expect(root.querySelector('h3')?.textContent).toBe('Define NPC animations');
		dragOnGrid(root, [0, 0], [3, 0]);
		dragOnGrid(root, [0, 1], [1, 1]);
		const roles = draftRows(root).map((row) => row.querySelector('select')!);
		roles[0].value = 'left';
		roles[0].dispatchEvent(new Event('change', { bubbles: true }));
		roles[1].value = 'idleLeft';
		roles[1].dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		await click(button(root, 'Create NPC'));

		const story = project.story();
		const [walk, idle] = story.animations as AnimationAsset[];
		expect([walk.name, idle.name, walk.hidden, idle.hidden]).toEqual([
			'animation_1',
			'animation_2',
			true,
			true
		]);
		const [npc] = story.characters as Character[];
		expect(npc).toMatchObject({ name: 'Old Baker', key: 'old_baker', animations: [walk.id, idle.id] });
		expect(npc.animationSet).toEqual({
			up: '',
			down: '',
			left: walk.id,
			right: '',
			idleUp: '',
			idleDown: '',
			idleLeft: idle.id,
			idleRight: ''
		});
		// The NPC mode reports the character only.
		expect(calls).toEqual([['created', npc.id], ['close']]);
	});

	it('makes a static NPC that walks in all four directions with its one picture', async () => {
		registerFakeImageSuffix('statue.png', 24, 40);
		const root = project.mount(CreateAnimationDialog, dialogProps({ mode: 'npc' }).props);
		await settle();
		const statics = root.querySelector<HTMLInputElement>('input[aria-label="Static"]')!;
		statics.click();
		await settle();
		expect(root.textContent).toContain('Drop or paste image');
		await dropFile(root, 'statue.png');
		await click(button(root, 'Create NPC'));
		const story = project.story();
		const [picture] = story.animations;
		expect(picture).toMatchObject({
			name: 'Untitled',
			url: expect.stringMatching(/^asset-[0-9a-z]+-statue\.png$/),
			frameWidth: 24,
			frameHeight: 40,
			frameRate: 1,
			hidden: true
		});
		expect(story.characters[0]).toMatchObject({
			name: 'Untitled NPC',
			key: 'untitled_npc',
			animations: [picture.id]
		});
		expect(story.characters[0].animationSet).toEqual({
			up: picture.id,
			down: picture.id,
			left: picture.id,
			right: picture.id
		});
	});

	it.each([
		{ typed: 'Bob', key: 'bob_2' },
		{ typed: '  bob! ', key: 'bob_2' },
		{ typed: 'None', key: 'none_2' },
		{ typed: 'Player', key: 'player_2' },
		{ typed: 'Ann', key: 'ann' }
	])(
		'an NPC created as $typed next to Bob gets the key $key, which no other NPC has',
		async ({ typed, key }) => {
			project.restore();
			project = setUpTestProject({
				characters: [{ id: 'bob', name: 'Bob', key: 'bob', description: '' }]
			});
			registerFakeImageSuffix('statue.png', 24, 40);
			const root = project.mount(CreateAnimationDialog, dialogProps({ mode: 'npc' }).props);
			await settle();
			root.querySelector<HTMLInputElement>('input[aria-label="Static"]')!.click();
			await settle();
			typeInto(field(root, 'NPC name'), typed);
			await dropFile(root, 'statue.png');
			await click(button(root, 'Create NPC'));
			expect(project.story().characters.map((npc) => npc.key)).toEqual(['bob', key]);
		}
	);

	it.each([
		['the animations mode', {}, 'Create animations'],
		['the NPC mode', { mode: 'npc' }, 'Create NPC']
	])(
		'in %s a failure after the first strip leaves no record and says what failed',
		async (_mode, extra, label) => {
			vi.spyOn(console, 'error').mockImplementation(() => {});
			registerFakeImageSuffix('sheet.png', 64, 32);
			const { props, calls } = dialogProps(extra);
			const root = project.mount(CreateAnimationDialog, props);
			await toStepTwo(root, 'sheet.png');
			dragOnGrid(root, [0, 0], [3, 0]);
			dragOnGrid(root, [0, 1], [3, 1]);
			const before = JSON.stringify(project.story());
			// The sheet itself was written already: the first strip is the next write, the second fails.
			project.failWrite(2);
			await click(button(root, label));
			expect(strips.calls).toHaveLength(2);
			expect(JSON.stringify(project.story())).toBe(before);
			expect(root.querySelector('[role="alert"]')?.textContent).toBe(
				'Error creating: animation "animation_2": Could not write asset locally disk full'
			);
			expect(calls).toEqual([]);
			// The dialog stays open on its step; a second try can succeed.
			await click(button(root, label));
			expect(project.story().animations).toHaveLength(2);
		}
	);

	it('adds every record at once, only after the last strip was written', async () => {
		registerFakeImageSuffix('hero.png', 64, 32);
		let release = () => {};
		strips.gate = new Promise((resolve) => (release = resolve));
		strips.gateFrom = 2;
		const root = project.mount(CreateAnimationDialog, dialogProps({ mode: 'npc' }).props);
		await toStepTwo(root, 'hero.png');
		dragOnGrid(root, [0, 0], [3, 0]);
		dragOnGrid(root, [0, 1], [3, 1]);
		const revisions: number[] = [];
		const stop = storyStore.subscribe(() => revisions.push(storyRevision()));
		await click(button(root, 'Create NPC'));
		// The first strip is written, the second is being cut: nothing is in the story yet.
		expect(strips.calls).toHaveLength(2);
		expect([...project.files.keys()].filter((name) => name.startsWith('anim-'))).toHaveLength(1);
		expect(project.story().animations).toHaveLength(0);
		expect(project.story().characters).toHaveLength(0);
		release();
		await settle();
		stop();
		expect(project.story().animations).toHaveLength(2);
		expect(project.story().characters).toHaveLength(1);
		// One story update for the three records (one undo step).
		expect(revisions).toHaveLength(2);
	});

	it('runs one create at a time: a second click while it saves adds nothing', async () => {
		registerFakeImageSuffix('sheet.png', 64, 16);
		let open = () => {};
		strips.gate = new Promise((resolve) => (open = resolve));
		const root = project.mount(CreateAnimationDialog, dialogProps().props);
		await toStepTwo(root, 'sheet.png');
		const create = button(root, 'Create animations');
		create.click();
		await settle();
		expect(create.disabled).toBe(true);
		create.click();
		create.dispatchEvent(new MouseEvent('click'));
		open();
		await settle();
		expect(strips.calls).toHaveLength(1);
		expect(project.story().animations).toHaveLength(1);
	});

	it('adds no record when cancelled after a file was chosen; the file stays in the assets', async () => {
		registerFakeImageSuffix('sheet.png', 64, 16);
		const { props, calls } = dialogProps();
		const root = project.mount(CreateAnimationDialog, props);
		await dropFile(root, 'sheet.png');
		const before = JSON.stringify(project.story());
		await click(button(root, 'Cancel'));
		expect(calls).toEqual([['close']]);
		expect(root.querySelector('dialog')!.open).toBe(false);
		expect(JSON.stringify(project.story())).toBe(before);
		expect([...project.files.keys()]).toEqual([expect.stringMatching(/^asset-[0-9a-z]+-sheet\.png$/)]);
	});

	it('starts over each time it opens; the Back button keeps the file and the frame size', async () => {
		registerFakeImageSuffix('sheet.png', 64, 32);
		const { props } = dialogProps();
		const root = project.mount(CreateAnimationDialog, props);
		await toStepTwo(root, 'sheet.png', 32);
		await click(button(root, 'Back'));
		expect(field(root, 'Frame width (px)').value).toBe('32');
		expect(root.textContent).toContain('Replace asset');
		props.open = false;
		await settle();
		props.open = true;
		await settle();
		expect(field(root, 'Frame width (px)').value).toBe('16');
		expect(root.textContent).toContain('Drop or paste spritesheet image');
		expect(button(root, /^Define animations/).disabled).toBe(true);
	});
});

describe('CreateImageDialog', () => {
	it('asks for an "Image file", names the image after it, and adds it', async () => {
		const { props, calls } = dialogProps();
		const root = project.mount(CreateImageDialog, props);
		await settle();
		expect(root.querySelector('h3')?.textContent).toBe('Create Image');
		expect([...root.querySelectorAll('label[for]')].map((label) => label.textContent?.trim())).toEqual([
			'Image name',
			'Image file'
		]);
		expect(root.querySelector('[data-testid="file-drop-zone"]')?.getAttribute('aria-label')).toBe(
			'Drop or paste image'
		);
		expect(button(root, 'Create image').disabled).toBe(true);
		await dropFile(root, 'treasure chest.png');
		expect(field(root, 'Image name').value).toBe('treasure chest');
		await click(button(root, 'Create image'));
		const [image] = project.story().images!;
		expect(image).toEqual({
			id: image.id,
			name: 'treasure chest',
			url: expect.stringMatching(/^asset-[0-9a-z]+-treasure-chest\.png$/)
		});
		expect(calls).toEqual([['created', image.id], ['close']]);
	});
});

describe('CreateAudioDialog', () => {
	it('previews the sound once chosen and adds it, hidden when asked', async () => {
		const fetched: string[] = [];
		vi.stubGlobal('fetch', async (url: string) => {
			fetched.push(url);
			return new Response(new Blob(['ogg'], { type: 'audio/ogg' }));
		});
		const { props } = dialogProps({ hidden: true });
		const root = project.mount(CreateAudioDialog, props);
		await settle();
		expect(root.textContent).toContain('Upload an audio file to preview it.');
		typeInto(field(root, 'Audio name'), '   ');
		await dropFile(root, 'battle theme.ogg', 'audio/ogg');
		expect(field(root, 'Audio name').value).toBe('battle theme');
		expect(root.textContent).not.toContain('Upload an audio file to preview it.');
		// A media element cannot play the desktop's asset scheme: the player gets the file's bytes.
		expect(fetched).toEqual([expect.stringMatching(/^asset:\/\/qm_1_a\/asset-.*-battle-theme\.ogg$/)]);
		await vi.waitFor(() => {
			flushSync();
			expect(root.querySelector('audio')?.getAttribute('src')).toMatch(/^blob:/);
		});
		await click(button(root, 'Create audio'));
		const [audio] = project.story().audio!;
		expect(audio).toEqual({
			id: audio.id,
			name: 'battle theme',
			key: expect.stringMatching(/^asset-[0-9a-z]+-battle-theme\.ogg$/),
			hidden: true
		});
	});
});

describe('CreateTilesetDialog', () => {
	const mapOf = (tileSize: number): StoryMap =>
		({
			id: 'm32',
			name: 'Big',
			tileSize,
			terrainLayers: [],
			mapObjects: [],
			initialActions: [],
			storyEvents: []
		}) as never;

	it.each([
		['left as proposed', null, 32],
		['cleared', '', 32],
		['set to 24', '24', 24],
		['set to 0', '0', 32],
		['set to -8', '-8', 32]
	])('on a 32 px map, a tile size %s creates tile size %i', async (_name, entry, expected) => {
		project.restore();
		project = setUpTestProject({ maps: [mapOf(32)] });
		activeMap.setStartScene('m32');
		const { props, calls } = dialogProps();
		const root = project.mount(CreateTilesetDialog, props);
		await settle();
		expect(root.querySelector('strong')?.textContent).toBe('32px tile');
		const size = field(root, 'Tile size');
		expect(size.value).toBe('32');
		if (entry !== null) typeInto(size, entry);
		await dropFile(root, 'forest.png');
		expect(field(root, 'Tileset name').value).toBe('forest');
		await click(button(root, 'Create tileset'));
		const [tileset] = project.story().terrainTilesets as TilesetAsset[];
		expect(tileset).toEqual({
			id: tileset.id,
			name: 'forest',
			tileSize: expected,
			src: expect.stringMatching(/^asset-[0-9a-z]+-forest\.png$/),
			metadata: {}
		});
		expect(calls).toEqual([['created', tileset.id], ['close']]);
		expect(restarts.count).toBe(1);
	});

	it('bounds the preview of the sheet in both directions, so a tall sheet fits the dialog', async () => {
		const root = project.mount(CreateTilesetDialog, dialogProps().props);
		await settle();
		await dropFile(root, 'tall.png');
		await settle();
		const preview = root.querySelector<HTMLImageElement>('img[alt="Uploaded tileset"]')!;
		expect(preview).not.toBeNull();
		expect([...preview.classList]).toEqual(
			expect.arrayContaining(['max-h-80', 'max-w-80', 'object-contain'])
		);
	});

	it('proposes the tile size it is asked for, else 16 without a map; no restart when told not to', async () => {
		activeMap.clear();
		const root = project.mount(CreateTilesetDialog, dialogProps({ restartOnCreate: false }).props);
		await settle();
		expect(field(root, 'Tile size').value).toBe('16');
		const other = project.mount(CreateTilesetDialog, dialogProps({ tileSize: 48 }).props);
		await settle();
		expect(field(other, 'Tile size').value).toBe('48');
		await dropFile(root, 'a.png');
		await click(button(root, 'Create tileset'));
		expect(restarts.count).toBe(0);
	});
});

describe('CreateMapObjectDialog', () => {
	async function chooseAnimated(root: HTMLElement) {
		root.querySelector<HTMLInputElement>('input[aria-label="Animated"]')!.click();
		await settle();
	}

	it('keeps only the first of three drafts as the strip of an animated object', async () => {
		registerFakeImageSuffix('torch.png', 64, 48);
		const { props, calls } = dialogProps();
		const root = project.mount(CreateMapObjectDialog, props);
		await settle();
		await dropFile(root, 'torch.png');
		await chooseAnimated(root);
		await click(button(root, /^Configure/));
		expect(root.querySelector('h3')?.textContent).toBe('Configure Map Object');
		// 64 x 48 is three rows high: no draft is proposed.
		expect(draftRows(root)).toHaveLength(0);
		expect(button(root, 'Create map object').disabled).toBe(true);
		dragOnGrid(root, [0, 1], [3, 1]);
		dragOnGrid(root, [0, 0], [1, 0]);
		dragOnGrid(root, [0, 2], [2, 2]);
		const rate = draftRows(root)[0].querySelector<HTMLInputElement>('input[type="number"]')!;
		rate.value = '9';
		rate.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		await click(button(root, 'Create map object'));
		expect(strips.calls).toEqual([[16, 16, 0, 1, 3, 1]]);
		const [object] = project.story().mapObjects as MapObjectDefinition[];
		expect(object).toEqual({
			id: object.id,
			name: 'torch',
			src: expect.stringMatching(/^mapobj-[0-9a-z]+-blob$/),
			type: 'animated',
			collisionBox: null,
			animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 9, margin: 0, spacing: 0 }
		});
		expect(calls).toEqual([['created', object.id], ['close']]);
		expect(restarts.count).toBe(1);
	});

	it('proposes the whole row of a one-row sheet at the frame rate of its configuration', async () => {
		registerFakeImageSuffix('flag.png', 96, 32);
		const root = project.mount(CreateMapObjectDialog, dialogProps().props);
		await settle();
		await dropFile(root, 'flag.png');
		await chooseAnimated(root);
		typeInto(field(root, 'Frame width (px)'), '32');
		typeInto(field(root, 'Frame height (px)'), '32');
		await click(button(root, /^Configure/));
		expect(draftNames(root)).toEqual(['animation']);
		await click(button(root, 'Create map object'));
		expect(strips.calls).toEqual([[32, 32, 0, 0, 2, 0]]);
		expect(project.story().mapObjects![0].animationConfig).toMatchObject({ frameWidth: 32, frameRate: 4 });
	});

	it('gives a static object a collision box with "Add collision" and takes it away again', async () => {
		registerFakeImageSuffix('rock.png', 32, 32);
		const root = project.mount(CreateMapObjectDialog, dialogProps().props);
		await settle();
		expect(button(root, /^Configure/).disabled).toBe(true);
		await dropFile(root, 'rock.png');
		await click(button(root, /^Configure/));
		expect(root.querySelector('[data-testid="collision-box-image"]')).toBeNull();
		await click(button(root, 'Add collision'));
		expect(root.querySelector('[data-testid="collision-box-image"]')).not.toBeNull();
		await click(button(root, 'Remove collision'));
		await click(button(root, 'Add collision'));
		typeInto(field(root, 'Map object name'), ' Big rock ');
		typeInto(field(root, 'Depth sorting origin (%)'), '30');
		await click(button(root, 'Create map object'));
		const [object] = project.story().mapObjects!;
		expect(object).toEqual({
			id: object.id,
			name: 'Big rock',
			src: expect.stringMatching(/^asset-[0-9a-z]+-rock\.png$/),
			type: 'static',
			collisionBox: { x: 0, y: 0, width: 10, height: 10 },
			depthOrigin: 30
		});
	});

	it('says what failed when the strip cannot be written, and adds nothing', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		registerFakeImageSuffix('flag.png', 64, 16);
		const root = project.mount(CreateMapObjectDialog, dialogProps().props);
		await settle();
		await dropFile(root, 'flag.png');
		await chooseAnimated(root);
		await click(button(root, /^Configure/));
		project.failWrite(1);
		await click(button(root, 'Create map object'));
		expect(root.querySelector('[role="alert"]')?.textContent).toBe(
			'Error creating map object: Could not write asset locally disk full'
		);
		expect(project.story().mapObjects ?? []).toEqual([]);
	});
});
