import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { button, click, dropFile, settle, typeInto } from '$assets/testing/create-harness';
import { uploadAsset } from '$assets/registry/asset-files';
import { loadAssetUrl } from '$runtime/asset-urls';
import { resetAssetAccess, setAssetAccess } from '$shell/widgets/asset-access';
import type { AnimationAsset, AudioAsset } from '$model';
import { makerProject } from '../project/maker-project.svelte';
import { emptyAnimationSet } from '../project/maker-records';
import { MemoryFileSystem } from '../testing/memory-files';
import { installMakerWorkspace } from '../workspace/install-workspace';
import { makerWorkspaceProjectId, setMakerWorkspaceFileSystem } from '../workspace/maker-workspace';
import type { MakerNpcCreateSeams } from './maker-npc-records';
import MakerNpcEditor from './MakerNpcEditor.svelte';

const strip = (id: string): AnimationAsset => ({
	id,
	name: `${id} anim`,
	url: `asset/${id}.png`,
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 4,
	margin: 0,
	spacing: 0
});
const sound = (id: string): AudioAsset => ({ id, name: `${id} sound`, key: `asset/${id}.ogg` });

let files: MemoryFileSystem;
let undo: (() => void)[] = [];
let app: ReturnType<typeof mount> | null = null;

beforeEach(() => {
	files = new MemoryFileSystem();
	undo = [setMakerWorkspaceFileSystem(files), installMakerWorkspace()];
	setAssetAccess({
		uploadAsset: (folder, file) => uploadAsset(folder ?? makerWorkspaceProjectId, file),
		loadAssetUrl: (reference, folder) => loadAssetUrl(reference, folder ?? makerWorkspaceProjectId)
	});
	makerProject.setProject({
		assets: {
			animations: [strip('walk'), strip('run'), strip('other')],
			audio: [sound('a1'), sound('a2'), sound('a3')],
			npcs: [
				{
					id: 'npc-bob',
					name: 'Bob',
					key: 'bob',
					animations: ['walk', 'run'],
					portraits: [
						{ id: 'p1', name: 'Happy', key: 'happy', sourceType: 'static', assetId: null },
						{ id: 'p2', name: 'Sad', key: 'sad', sourceType: 'static', assetId: null }
					],
					dialogueSoundProfiles: [{ id: 's1', name: 'Low', key: 'low', audioIds: ['a1', 'a2'] }]
				},
				{
					id: 'npc-eve',
					name: 'Eve',
					key: 'eve',
					dialogueSoundProfiles: [{ id: 't1', name: 'High', key: 'high', audioIds: ['a2', 'a3'] }]
				}
			]
		}
	});
});

afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
	for (const step of undo.reverse()) step();
	resetAssetAccess();
	makerProject.resetProject();
});

/** The editor over Bob, as the NPC's details page shows it. */
async function showBob(seams: MakerNpcCreateSeams = {}) {
	const bob = makerProject.project.assets.npcs[0];
	const target = document.body.appendChild(document.createElement('div'));
	app = mount(MakerNpcEditor, {
		target,
		props: {
			npc: bob,
			get animationCatalog() {
				return makerProject.getCollection('animations') as AnimationAsset[];
			},
			get audioCatalog() {
				return makerProject.getCollection('audio') as AudioAsset[];
			},
			...seams
		},
		context: new Map([['folder_name', makerWorkspaceProjectId]])
	});
	await settle();
	return { root: target, bob };
}

const ids = (category: 'images' | 'animations' | 'audio') =>
	makerProject.getCollection(category).map((record) => record.id);
const modal = (title: string) => document.querySelector<HTMLDialogElement>(`dialog[aria-label="${title}"]`)!;
const change = (field: HTMLInputElement | HTMLSelectElement, value: string) => {
	field.value = value;
	field.dispatchEvent(new Event('input', { bubbles: true }));
	field.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
};

describe('MakerNpcEditor', () => {
	it('gives the NPC eight empty slots; each slot offers its animations by name; the name sets the key', async () => {
		const { root, bob } = await showBob();
		expect(bob.animationSet).toEqual(emptyAnimationSet());
		const card = root.querySelector('.qm-fields-card')!;
		const selects = [...card.querySelectorAll('select')];
		expect(selects.map((select) => select.labels?.[0]?.textContent?.trim())).toEqual([
			'Move Left',
			'Move Right',
			'Move Up',
			'Move Down',
			'Idle Left',
			'Idle Right',
			'Idle Up',
			'Idle Down'
		]);
		expect([...selects[0].options].map((option) => option.textContent)).toEqual([
			'No animation',
			'walk anim',
			'run anim'
		]);
		change(selects[2], 'run');
		expect(bob.animationSet!.up).toBe('run');
		change(selects[2], '');
		expect(bob.animationSet!.up).toBe('');

		const name = root.querySelector<HTMLInputElement>('input[placeholder="NPC name..."]')!;
		typeInto(name, 'Old Guard');
		name.dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		expect(bob).toMatchObject({ name: 'Old Guard', key: 'old_guard' });

		// Without the maker's dialogs the two create buttons cannot be used.
		expect(button(root, 'Add animations').disabled).toBe(true);
		await click(button(root, 'Low (low)'));
		expect(button(modal('Edit dialogue sound'), 'Create audio').disabled).toBe(true);
	});

	it('adds animations with their roles, removes one from the NPC only, and writes an edited animation back', async () => {
		const openCreateAnimations = vi.fn<NonNullable<MakerNpcCreateSeams['openCreateAnimations']>>((done) => {
			makerProject.getCollection('animations').push(strip('jump'));
			done(['jump', 'walk'], { up: 'jump', left: 'walk' });
		});
		const { root, bob } = await showBob({ openCreateAnimations });
		await click(button(root, 'Add animations'));
		expect(openCreateAnimations).toHaveBeenCalledOnce();
		expect(bob.animations).toEqual(['walk', 'run', 'jump']);
		expect(bob.animationSet).toEqual({ ...emptyAnimationSet(), up: 'jump', left: 'walk' });
		const list = root.querySelector('[data-testid="editable-item-list"]')!;
		expect([...list.querySelectorAll('li')].map((row) => row.getAttribute('data-item-id'))).toEqual([
			'walk',
			'run',
			'jump'
		]);

		await click(button(list, 'Delete walk anim'));
		await click(button(document.querySelector('dialog[aria-label="Delete walk anim"]')!, 'Delete'));
		expect(bob.animations).toEqual(['run', 'jump']);
		expect(bob.animationSet).toEqual({ ...emptyAnimationSet(), up: 'jump' });
		expect(ids('animations')).toEqual(['walk', 'run', 'other', 'jump']);

		await click(button(list, 'jump anim'));
		const editor = modal('Edit animation');
		expect(editor.open).toBe(true);
		typeInto(editor.querySelector<HTMLInputElement>('input[placeholder="Animation name..."]')!, 'Leap');
		await settle();
		editor.close();
		await settle();
		expect(makerProject.getCollection('animations')[3]).toMatchObject({ id: 'jump', name: 'Leap' });
	});

	it('a portrait rename to a taken key changes nothing; an uploaded picture is a hidden image record', async () => {
		const { root, bob } = await showBob();
		await click(button(root, 'Happy (happy)'));
		const editor = modal('Edit portrait');
		const name = editor.querySelector<HTMLInputElement>('input[placeholder="Portrait name..."]')!;
		change(name, 'SAD');
		await settle();
		expect(bob.portraits!.map(({ name, key }) => [name, key])).toEqual([
			['Happy', 'happy'],
			['Sad', 'sad']
		]);
		change(name, 'Glad');
		await settle();
		expect(bob.portraits![0]).toMatchObject({ name: 'Glad', key: 'glad' });

		await dropFile(editor, 'big smile.png');
		const [image] = makerProject.getCollection('images');
		expect(image).toMatchObject({ name: 'big smile', hidden: true });
		expect(bob.portraits![0].assetId).toBe(image.id);
		expect([...files.files.keys()]).toEqual([
			expect.stringMatching(/^qm-asset-pack-maker\/assets\/asset\/[a-z0-9]+-big-smile\.png$/)
		]);

		await click(button(editor, 'Delete portrait'));
		await click(button(editor.querySelector('dialog[aria-label="Delete Glad"]')!, 'Delete'));
		expect(bob.portraits!.map((portrait) => portrait.id)).toEqual(['p2']);
		expect(ids('images')).toEqual([]);
		expect(editor.open).toBe(false);
	});

	it('deleting a sound profile deletes its audio and takes their ids out of every other profile', async () => {
		const openCreateAudio = vi.fn<NonNullable<MakerNpcCreateSeams['openCreateAudio']>>((done) => {
			makerProject.getCollection('audio').push(sound('a9'));
			done('a9');
		});
		const { root, bob } = await showBob({ openCreateAudio });
		await click(button(root, 'Low (low)'));
		const editor = modal('Edit dialogue sound');
		await click(button(editor, 'Create audio'));
		expect(bob.dialogueSoundProfiles![0].audioIds).toEqual(['a1', 'a2', 'a9']);
		expect(editor.querySelector('[data-testid="sound-pool"]')!.textContent).toContain('a9 sound');
		// A profile from a pack may lack the typing fields; the editor writes their defaults.
		expect(bob.dialogueSoundProfiles![0]).toMatchObject({
			characterInterval: 1,
			minPitch: 1,
			maxPitch: 1,
			volume: 1,
			stopPreviousSource: false,
			skipSilentSpaces: true
		});

		await click(button(editor, 'Delete sound profile'));
		await click(button(editor.querySelector('dialog[aria-label="Delete Low"]')!, 'Delete'));
		expect(bob.dialogueSoundProfiles).toEqual([]);
		expect(ids('audio')).toEqual(['a3']);
		expect(makerProject.project.assets.npcs[1].dialogueSoundProfiles![0].audioIds).toEqual(['a3']);
		expect(editor.open).toBe(false);
	});
});
