import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	createDialogueLayout,
	type AnimationAsset,
	type AudioAsset,
	type Character,
	type DialogueSoundProfile,
	type PlayerDefinition
} from '$model';
import { createDialogueSoundProfile } from '$runtime/dialogue/typing-sounds';
import { registerFakeImage } from '../testing/fake-image';
import {
	button,
	click,
	dropFile,
	setUpTestProject,
	settle,
	typeInto,
	type TestProject
} from '../testing/create-harness';
import SoundProfileEditor from '../sound-profiles/SoundProfileEditor.svelte';
import SoundProfilesSection from '../sound-profiles/SoundProfilesSection.svelte';
import NpcEditor from './NpcEditor.svelte';
import PlayerEditor from './PlayerEditor.svelte';
import PortraitEditor from './PortraitEditor.svelte';

let project: TestProject;
beforeEach(() => {
	vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(250);
});
afterEach(() => {
	project.restore();
	vi.restoreAllMocks();
});

/** A record held as a parent's `$state` and handed down bound, as the detail page does. */
function bound<K extends string, T extends object>(key: K, record: T, extra: Record<string, unknown> = {}) {
	const state = $state({ record });
	const props = Object.defineProperty({ ...extra }, key, {
		get: () => state.record,
		set: (value: T) => (state.record = value),
		enumerable: true
	}) as Record<K, T>;
	return { state, props };
}

const text = (root: ParentNode) => root.textContent?.replace(/\s+/g, ' ') ?? '';
const strip = (id: string, url = `${id}.png`): AnimationAsset => ({
	id,
	name: id,
	url,
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 4,
	margin: 0,
	spacing: 0
});

describe('PlayerEditor', () => {
	it('fills in missing lists, and shows the collision box only once an animation has a strip', async () => {
		registerFakeImage('asset://qm_1_a/walk.png', 64, 16);
		project = setUpTestProject({ animations: [{ ...strip('walk', ''), hidden: true }] });
		const player = { animationSet: {}, defaultAnimationConfig: {} } as unknown as PlayerDefinition;
		const { state, props } = bound('player', player);
		const root = project.mount(PlayerEditor, props);
		await settle();
		expect(state.record).toMatchObject({ animations: [], portraits: [], dialogueSoundProfiles: [] });
		expect(text(root)).toContain('No animations added.');
		expect(root.querySelector('[data-testid="player-collision"]')).toBeNull();

		project.story().animations![0].url = 'walk.png';
		state.record.animations = ['walk'];
		await settle();
		const section = root.querySelector<HTMLElement>('[data-testid="player-collision"]')!;
		expect(section).not.toBeNull();
		await click(button(section, 'Add collision'));
		expect(state.record.collisionBox).toEqual({ x: 0, y: 0, width: 10, height: 10 });
		await click(button(section, 'Remove collision'));
		expect('collisionBox' in state.record).toBe(false);
		expect(text(section)).toContain('Add collision');
	});
});

describe('NpcEditor', () => {
	function npc(): Character {
		return {
			id: 'c1',
			name: 'Bob',
			key: 'bob',
			description: '',
			animations: ['walk', 'shared'],
			animationSet: { left: 'walk', down: 'shared' }
		};
	}

	it('renames the key with the name and moves the scripts that name it', async () => {
		project = setUpTestProject({ characters: [npc()] });
		project.story().maps[0].initialActions = [
			{ id: 'a1', type: 'dialogueAction', dialogueSource: '@portrait bob happy\nHello' }
		] as never;
		const { state, props } = bound('character', npc());
		const root = project.mount(NpcEditor, props);
		await settle();
		const field = root.querySelector<HTMLInputElement>('input[placeholder="NPC name..."]')!;
		typeInto(field, 'Robert');
		field.dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		expect(state.record).toMatchObject({ name: 'Robert', key: 'robert' });
		expect((project.story().maps[0].initialActions[0] as { dialogueSource?: string }).dialogueSource).toBe(
			'@portrait robert happy\nHello'
		);
	});

	it('lists its animations in the story order; removing a shared one keeps the record and clears its roles', async () => {
		project = setUpTestProject({
			animations: [strip('shared'), strip('walk'), strip('other')],
			characters: [npc(), { id: 'c2', name: 'Al', key: 'al', description: '', animations: ['shared'] }]
		});
		const { state, props } = bound('character', npc());
		const root = project.mount(NpcEditor, props);
		await settle();
		const list = root.querySelector('[data-testid="editable-item-list"]')!;
		expect([...list.querySelectorAll('li')].map((row) => row.getAttribute('data-item-id'))).toEqual([
			'shared',
			'walk'
		]);

		for (const id of ['shared', 'walk']) {
			await click(button(list, `Delete ${id}`));
			await click(button(root.querySelector(`dialog[aria-label="Delete ${id}"]`)!, 'Delete'));
		}
		expect(state.record.animations).toEqual([]);
		expect(state.record.animationSet).toEqual({ left: '', down: '' });
		expect(project.story().animations!.map((animation) => animation.id)).toEqual(['shared', 'other']);
	});

	it('adds portraits named after the list and opens the chosen one in "Edit portrait"', async () => {
		project = setUpTestProject({ characters: [npc()] });
		const { state, props } = bound('character', npc());
		const root = project.mount(NpcEditor, props);
		await settle();
		await click(button(root, 'Add portrait'));
		const modal = root.parentElement!.querySelector<HTMLDialogElement>('dialog[aria-label="Edit portrait"]')!;
		expect(modal.open).toBe(true);
		modal.close();
		await settle();
		await click(button(root, 'Add portrait'));
		expect(state.record.portraits!.map(({ name, key }) => `${name} (${key})`)).toEqual([
			'Portrait 1 (portrait_1)',
			'Portrait 2 (portrait_2)'
		]);
		expect(text(root)).toContain('Portrait 2 (portrait_2)');
	});
});

describe('PortraitEditor', () => {
	it('switching to an animated strip drops the picture and disables the frame settings until a strip is uploaded', async () => {
		project = setUpTestProject({ images: [{ id: 'face', name: 'face', url: 'face.png', hidden: true }] });
		const owner = $state({
			portraits: [{ id: 'p1', name: 'Happy', key: 'happy', sourceType: 'static', assetId: 'face' }]
		});
		const root = project.mount(PortraitEditor, {
			get portrait() {
				return owner.portraits[0];
			},
			set portrait(value) {
				owner.portraits[0] = value;
			},
			owner,
			ownerRef: { kind: 'npc', id: 'c1' }
		} as never);
		await settle();
		const select = root.querySelector('select')!;
		select.value = 'animated';
		select.dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		expect(owner.portraits[0]).toMatchObject({ sourceType: 'animated', assetId: null });
		expect(project.story().images).toEqual([]);
		const frameFields = () => [...root.querySelectorAll<HTMLInputElement>('input[type="number"]')];
		expect(frameFields().map((field) => [field.value, field.disabled])).toEqual([
			['16', true],
			['16', true],
			['4', true]
		]);

		await dropFile(root, 'talk strip.png');
		const id = owner.portraits[0].assetId!;
		expect(project.story().animations!.find((animation) => animation.id === id)).toMatchObject({
			name: 'talk strip',
			hidden: true,
			frameWidth: 16,
			frameRate: 4
		});
		expect(frameFields().every((field) => !field.disabled)).toBe(true);
		typeInto(frameFields()[0], '');
		frameFields()[0].dispatchEvent(new Event('change', { bubbles: true }));
		typeInto(frameFields()[1], '24');
		frameFields()[1].dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		expect(project.story().animations!.find((animation) => animation.id === id)).toMatchObject({
			frameWidth: 16,
			frameHeight: 24
		});
	});
});

describe('sound profiles', () => {
	const audio: AudioAsset[] = [
		{ id: 'a1', name: 'Blip', key: 'blip.wav', hidden: true },
		{ id: 'a2', name: 'Kept', key: 'kept.wav' }
	];

	it('an empty pool shows the hint and no preview button; an emptied silent-characters field stores ""', async () => {
		project = setUpTestProject({ audio });
		const profile = { ...createDialogueSoundProfile('p1', 'Soft', 'soft') } as Partial<DialogueSoundProfile>;
		delete profile.silentCharacters;
		delete profile.skipSilentSpaces;
		const { state, props } = bound('profile', profile as DialogueSoundProfile, { audioCatalog: audio });
		const root = project.mount(SoundProfileEditor, props);
		await settle();
		expect(state.record).toMatchObject({ silentCharacters: '. , ! ? ; :', skipSilentSpaces: true });
		expect(text(root)).toContain('Add audio to the sound pool to play preview');
		expect(text(root)).toContain('No audio added.');
		expect(root.querySelector('[aria-label="Play dialogue sound preview"]')).toBeNull();

		const silent = root.querySelector<HTMLInputElement>('input[placeholder=". , ! ? ; :"]')!;
		typeInto(silent, '');
		expect(state.record.silentCharacters).toBe('');

		state.record.audioIds = ['a1'];
		await settle();
		expect(text(root)).toContain('Play dialogue preview');
		expect(root.querySelector('[aria-label="Play dialogue sound preview"]')).not.toBeNull();
		expect(text(root.querySelector('[data-testid="sound-pool"]')!)).toContain('Blip');
	});

	it('"Edit audio" saves a renamed sound at once; deleting a pool sound takes it out and hands it to the owner', async () => {
		project = setUpTestProject({ audio });
		const onUpdateAudio = vi.fn();
		const onDeleteAudio = vi.fn();
		const profile = { ...createDialogueSoundProfile('p1', 'Soft', 'soft'), audioIds: ['a1', 'a2'] };
		const { state, props } = bound('profile', profile, { audioCatalog: audio, onUpdateAudio, onDeleteAudio });
		const root = project.mount(SoundProfileEditor, props);
		await settle();
		const pool = root.querySelector('[data-testid="sound-pool"]')!;
		await click(button(pool, 'Blip'));
		const modal = root.parentElement!.querySelector<HTMLDialogElement>('dialog[aria-label="Edit audio"]')!;
		expect(modal.open).toBe(true);
		typeInto(modal.querySelector<HTMLInputElement>('input[placeholder="Name..."]')!, 'Blop');
		await settle();
		expect(onUpdateAudio).toHaveBeenLastCalledWith({ id: 'a1', name: 'Blop', key: 'blip.wav', hidden: true });

		await click(button(pool, 'Delete Blip'));
		await click(button(root.querySelector('dialog[aria-label="Delete Blip"]')!, 'Delete'));
		expect(state.record.audioIds).toEqual(['a2']);
		expect(onDeleteAudio).toHaveBeenCalledWith('a1');
		expect(modal.open).toBe(false);
	});

	/**
	 * The pool's player: every object URL made names the file it was fetched from ("blob:<file>#<n>"),
	 * with what was played and what was let go.
	 */
	function poolPlayer() {
		const sources = new WeakMap<Blob, string>();
		let made = 0;
		const revoked: string[] = [];
		const played: string[] = [];
		vi.spyOn(globalThis, 'fetch').mockImplementation(async (input) => {
			const blob = new Blob([String(input)]);
			sources.set(blob, String(input).split('/').at(-1)!);
			return { ok: true, blob: async () => blob } as Response;
		});
		vi.spyOn(URL, 'createObjectURL').mockImplementation(
			(blob) => `blob:${sources.get(blob as Blob) ?? '?'}#${++made}`
		);
		vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
		vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(async function (this: HTMLMediaElement) {
			played.push(this.src);
		});
		vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
		return { revoked, played };
	}

	it.each([
		{
			what: 'a sound whose file "Edit audio" replaced plays the new file; the old one\'s URL is let go',
			change: 'replace',
			played: [/^blob:blip\.wav#\d+$/, /^blob:asset-[0-9a-z]+-new\.wav#\d+$/]
		},
		{
			what: "a deleted sound's URL is let go at once",
			change: 'delete',
			played: [/^blob:blip\.wav#\d+$/]
		}
	])('pool sounds: $what', async ({ change, played }) => {
		project = setUpTestProject({ audio });
		const sounds = poolPlayer();
		const profile = { ...createDialogueSoundProfile('p1', 'Soft', 'soft'), audioIds: ['a1', 'a2'] };
		const catalog = $state({ list: audio });
		// The owner saves an edited sound into the catalogue it hands down.
		const onUpdateAudio = (edited: AudioAsset) => {
			catalog.list = catalog.list.map((entry) => (entry.id === edited.id ? edited : entry));
		};
		const { props } = bound('profile', profile, { onUpdateAudio });
		Object.defineProperty(props, 'audioCatalog', { get: () => catalog.list, enumerable: true });
		const root = project.mount(SoundProfileEditor, props);
		await settle();
		const pool = root.querySelector('[data-testid="sound-pool"]')!;
		// Blip's round button (the first row): "Play audio", or "Stop audio" while it plays.
		const playButton = () => pool.querySelector<HTMLButtonElement>('button[aria-label$=" audio"]')!;
		await click(playButton());
		expect(playButton().getAttribute('aria-label')).toBe('Stop audio');
		if (change === 'replace') {
			await click(playButton());
			await click(button(pool, 'Blip'));
			const modal = root.parentElement!.querySelector<HTMLDialogElement>('dialog[aria-label="Edit audio"]')!;
			await click(button(modal, 'Replace audio'));
			await dropFile(modal, 'new.wav', 'audio/wav');
			expect(catalog.list[0].key).toMatch(/-new\.wav$/);
			await click(playButton());
		} else {
			await click(button(pool, 'Delete Blip'));
			await click(button(root.querySelector('dialog[aria-label="Delete Blip"]')!, 'Delete'));
		}
		expect(sounds.played).toHaveLength(played.length);
		sounds.played.forEach((url, i) => expect(url).toMatch(played[i]));
		// The pool's URL of the old file is let go; the one it plays now is not.
		expect(sounds.revoked).toContain(sounds.played[0]);
		if (sounds.played[1]) expect(sounds.revoked).not.toContain(sounds.played[1]);
	});

	it("deleting a profile from the list deletes its pool's audio; renaming it moves the layout's scripts", async () => {
		const layout = createDialogueLayout('l1', 'Box');
		layout.key = 'box';
		layout.dialogueSoundProfiles = [
			{ ...createDialogueSoundProfile('p1', 'Soft', 'soft'), audioIds: ['a1'] },
			createDialogueSoundProfile('p2', 'Loud', 'loud')
		];
		project = setUpTestProject({ audio });
		const story = project.story();
		story.gameUI.dialogLayouts = [layout];
		story.maps[0].initialActions = [
			{ id: 'a', type: 'dialogueAction', dialogueSource: '@dialogue_sound box soft' }
		] as never;
		const { state, props } = bound('owner', layout, { ownerKind: 'layout', ownerKey: 'box' });
		const root = project.mount(
			SoundProfilesSection,
			props as typeof props & { ownerKind: 'layout'; ownerKey: string }
		);
		await settle();

		await click(button(root, 'Soft (soft)'));
		const modal = root.parentElement!.querySelector<HTMLDialogElement>(
			'dialog[aria-label="Edit dialogue sound"]'
		)!;
		expect(modal.open).toBe(true);
		const name = modal.querySelector<HTMLInputElement>('input[placeholder="Sound profile name..."]')!;
		typeInto(name, 'Whisper');
		name.dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		expect(state.record.dialogueSoundProfiles![0]).toMatchObject({ name: 'Whisper', key: 'whisper' });
		expect((project.story().maps[0].initialActions[0] as { dialogueSource?: string }).dialogueSource).toBe(
			'@dialogue_sound box whisper'
		);
		modal.close();
		await settle();

		const list = root.querySelector('[data-testid="editable-item-list"]')!;
		await click(button(list, 'Delete Whisper'));
		await click(button(root.querySelector('dialog[aria-label="Delete Whisper"]')!, 'Delete'));
		expect(state.record.dialogueSoundProfiles!.map((profile) => profile.id)).toEqual(['p2']);
		expect(project.story().audio!.map((record) => record.id)).toEqual(['a2']);
	});
});
