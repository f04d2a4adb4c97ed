import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Character } from '$model';
import { MemoryFileSystem } from '../testing/memory-files';
import { setMakerWorkspaceFileSystem } from '../workspace/maker-workspace';
import { startMakerAutosave } from './maker-autosave.svelte';
import { loadMakerProject } from './load-maker-project';
import { MakerProjectState } from './maker-project.svelte';
import { createDefaultAsset, makeMakerAssetId } from './maker-records';
import { forgetUnsavedManifest, rememberUnsavedManifest, unsavedManifest } from './unsaved-manifest';

const manifestPath = 'qm-asset-pack-maker/pack.json';
const emptyCollections = {
	images: [],
	animations: [],
	audio: [],
	tilesets: [],
	autotiles: [],
	mapObjects: [],
	npcs: []
};

let files: MemoryFileSystem;
let restore: () => void;
beforeEach(() => {
	files = new MemoryFileSystem();
	restore = setMakerWorkspaceFileSystem(files);
});
afterEach(() => {
	restore();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('loading the workspace project', () => {
	it('a first visit writes an empty pack.json; the next visit loads what was saved', async () => {
		const state = new MakerProjectState();
		expect(state.ready).toBe(false);
		await loadMakerProject(state);
		expect(state.ready).toBe(true);
		const text = await files.text(manifestPath);
		expect(text).toBe(JSON.stringify({ formatVersion: 2, name: '', assets: emptyCollections }, null, 2));

		state.updateMeta({ name: 'Forest', license: 'MIT' });
		state.addAsset('images').data.url = 'asset/x.png';
		await files.writeFile(manifestPath, new Blob([JSON.stringify(state.toManifest())]));
		const next = new MakerProjectState();
		await loadMakerProject(next);
		expect(next.project.meta).toEqual({ name: 'Forest', description: '', author: '', license: 'MIT' });
		expect(next.project.assets.images.map((image) => image.url)).toEqual(['asset/x.png']);
	});

	it.each([
		['{ not json', /JSON/],
		['{"formatVersion":"2","name":"","assets":{}}', 'Unsupported asset pack format version: 2'],
		['[]', 'Unsupported asset pack format version: undefined']
	])('a damaged pack.json (%s) stops the load', async (text, message) => {
		await files.writeFile(manifestPath, new Blob([text]));
		const state = new MakerProjectState();
		await expect(loadMakerProject(state)).rejects.toThrow(message);
		expect(state.ready).toBe(false);
		expect(await files.text(manifestPath)).toBe(text);
	});

	it('a change the last visit could not write is restored and written, once', async () => {
		await files.writeFile(
			manifestPath,
			new Blob([JSON.stringify({ formatVersion: 2, name: 'Disk', assets: {} })])
		);
		const kept = { formatVersion: 2, name: 'Kept', assets: emptyCollections };
		rememberUnsavedManifest(kept);
		forgetUnsavedManifest({ ...kept, name: 'Other' });
		const state = new MakerProjectState();
		await loadMakerProject(state);
		expect(state.project.meta.name).toBe('Kept');
		expect(JSON.parse((await files.text(manifestPath))!)).toEqual(kept);
		expect(unsavedManifest()).toBeNull();

		localStorage.setItem('qm-asset-pack-maker-unsaved', '{ damaged');
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const next = new MakerProjectState();
		await loadMakerProject(next);
		expect(next.project.meta.name).toBe('Kept');
		expect(localStorage.getItem('qm-asset-pack-maker-unsaved')).toBeNull();
	});

	it('reads a stranger-edited manifest by type', () => {
		const state = new MakerProjectState();
		state.applyManifest({
			formatVersion: 2,
			name: 7,
			author: 'Ann',
			assets: { images: 'nope', npcs: [null, 3, { id: 'npc-1', name: 'Bo' }] }
		});
		expect(state.project.meta).toEqual({ name: '', description: '', author: 'Ann', license: '' });
		expect(state.project.assets.images).toEqual([]);
		expect(state.project.assets.npcs).toEqual([{ id: 'npc-1', name: 'Bo' }]);
		expect(state.toManifest()).toEqual({
			formatVersion: 2,
			name: '',
			author: 'Ann',
			assets: { ...emptyCollections, npcs: [{ id: 'npc-1', name: 'Bo' }] }
		});
	});
});

describe('new records', () => {
	it('ids are the prefix and 8 hex digits, or base-36 digits without a UUID source', () => {
		expect(makeMakerAssetId('map-object')).toMatch(/^map-object-[0-9a-f]{8}$/);
		vi.stubGlobal('crypto', {});
		try {
			expect(makeMakerAssetId('npc')).toMatch(/^npc-[0-9a-z]{8}$/);
		} finally {
			vi.unstubAllGlobals();
		}
	});

	it('an NPC starts with its key, eight empty slots and empty lists', () => {
		const npc = createDefaultAsset('npcs') as Character;
		expect(npc).toEqual({
			id: expect.stringMatching(/^npc-/),
			name: 'Untitled NPC',
			key: 'untitled_npc',
			description: '',
			animations: [],
			animationSet: {
				left: '',
				right: '',
				up: '',
				down: '',
				idleLeft: '',
				idleRight: '',
				idleUp: '',
				idleDown: ''
			},
			portraits: [],
			dialogueSoundProfiles: []
		});
		expect(createDefaultAsset('animations')).toMatchObject({
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		});
		expect(createDefaultAsset('map-objects')).toMatchObject({ type: 'static', collisionBox: null, src: '' });
	});
});

describe('removeAsset', () => {
	function projectWithNpc() {
		const state = new MakerProjectState();
		state.resetProject();
		state.setProject({
			assets: {
				images: [{ id: 'img', name: 'Face', url: 'a' }],
				animations: [
					{ id: 'walk', name: 'Walk', url: 'w' },
					{ id: 'wave', name: 'Wave', url: 'v' }
				],
				audio: [
					{ id: 'beep', name: 'Beep', key: 'b' },
					{ id: 'boop', name: 'Boop', key: 'o' }
				],
				npcs: [
					{
						id: 'npc-1',
						name: 'Ann',
						key: 'ann',
						description: '',
						animations: ['walk', 'wave'],
						animationSet: { left: 'walk', right: 'wave', up: 'walk', idleDown: 'walk' },
						portraits: [
							{ id: 'p1', name: 'Smile', key: 'smile', sourceType: 'static', assetId: 'img' },
							{ id: 'p2', name: 'Talk', key: 'talk', sourceType: 'animated', assetId: 'walk' },
							{ id: 'p3', name: 'Odd', key: 'odd', sourceType: 'animated', assetId: 'img' }
						],
						dialogueSoundProfiles: [
							{ id: 's1', name: 'Voice', key: 'voice', audioIds: ['beep', 'boop', 'beep'] },
							{ id: 's2', name: 'Soft', key: 'soft', audioIds: ['boop'] }
						]
					},
					{ id: 'npc-2', name: 'Broken', key: 'b', description: '', portraits: 'no', animationSet: null }
				]
			}
		});
		return state;
	}

	it.each([
		{
			category: 'animations' as const,
			id: 'walk',
			animations: ['wave'],
			set: { left: '', right: 'wave', up: '', idleDown: '' },
			portraitIds: ['img', null, 'img'],
			audio: [['beep', 'boop', 'beep'], ['boop']]
		},
		{
			category: 'images' as const,
			id: 'img',
			animations: ['walk', 'wave'],
			set: { left: 'walk', right: 'wave', up: 'walk', idleDown: 'walk' },
			portraitIds: [null, 'walk', 'img'],
			audio: [['beep', 'boop', 'beep'], ['boop']]
		},
		{
			category: 'audio' as const,
			id: 'beep',
			animations: ['walk', 'wave'],
			set: { left: 'walk', right: 'wave', up: 'walk', idleDown: 'walk' },
			portraitIds: ['img', 'walk', 'img'],
			audio: [['boop'], ['boop']]
		}
	])(
		'removing $category $id clears what the NPCs held of it',
		({ category, id, animations, set, portraitIds, audio }) => {
			const state = projectWithNpc();
			state.removeAsset(category, id);
			expect(state.getAsset(category, id)).toBeUndefined();
			const npc = state.project.assets.npcs[0];
			expect(npc.animations).toEqual(animations);
			expect(npc.animationSet).toEqual(set);
			expect(npc.portraits?.map((portrait) => portrait.assetId)).toEqual(portraitIds);
			expect(npc.dialogueSoundProfiles?.map((profile) => profile.audioIds)).toEqual(audio);
		}
	);
});

describe('the automatic save', () => {
	async function started() {
		vi.useFakeTimers();
		const state = new MakerProjectState();
		state.resetProject();
		const saved: string[] = [];
		const autosave = startMakerAutosave(state, async (manifest) => {
			saved.push(manifest.name);
		});
		flushSync();
		return { state, saved, autosave };
	}

	it('edits less than 450 ms apart make one write, of the last state; loading is no change', async () => {
		const { state, saved, autosave } = await started();
		state.updateMeta({ name: 'A' });
		flushSync();
		await vi.advanceTimersByTimeAsync(300);
		state.addAsset('npcs').data.name = 'Bo';
		state.updateMeta({ name: 'AB' });
		flushSync();
		await vi.advanceTimersByTimeAsync(449);
		expect(saved).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(saved).toEqual(['AB']);
		// A change deep inside a record counts too.
		(state.project.assets.npcs[0].animationSet as Record<string, string>).left = 'walk';
		flushSync();
		await vi.advanceTimersByTimeAsync(450);
		expect(saved).toEqual(['AB', 'AB']);
		await autosave.stop();
	});

	it('a change right before leaving is written when the maker is left', async () => {
		const { state, saved, autosave } = await started();
		state.updateMeta({ name: 'Last' });
		flushSync();
		await vi.advanceTimersByTimeAsync(10);
		await autosave.stop();
		expect(saved).toEqual(['Last']);
		state.updateMeta({ name: 'After' });
		flushSync();
		await vi.advanceTimersByTimeAsync(1000);
		expect(saved).toEqual(['Last']);
	});

	it('a failed write is logged and the next change is saved again', async () => {
		vi.useFakeTimers();
		const state = new MakerProjectState();
		state.resetProject();
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		let fail = true;
		const saved: string[] = [];
		const autosave = startMakerAutosave(state, async (manifest) => {
			if (fail) throw new Error('quota');
			saved.push(manifest.name);
		});
		flushSync();
		state.updateMeta({ name: 'x' });
		flushSync();
		await vi.advanceTimersByTimeAsync(450);
		expect(error).toHaveBeenCalledWith('Failed saving OPFS pack manifest:', expect.any(Error));
		fail = false;
		state.updateMeta({ name: 'y' });
		flushSync();
		await autosave.flush();
		expect(saved).toEqual(['y']);
		await autosave.stop();
	});
});
