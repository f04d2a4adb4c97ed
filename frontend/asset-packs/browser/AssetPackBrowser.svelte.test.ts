import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore, type Story } from '$model';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import type { PackEntry, ParsedAssetPack } from '../pack-format';
import type { AddAllResult } from '../pack-import';
import { memoryAssets, openStory, packOf } from '../testing/pack-fixtures';
import SessionBrowser from '../testing/SessionBrowser.svelte';
import AssetPackBrowser from './AssetPackBrowser.svelte';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const folder = 'qm_0a1b2c3d_forest';

/** An NPC with two walks and a voice; beside it free animations and sounds, and a hidden record. */
function forestPack(): ParsedAssetPack {
	return packOf(
		{
			audio: [
				{ id: 'audio-voice', name: 'Guard voice', key: 'audio/voice.wav' },
				{ id: 'audio-rain', name: 'Rain loop', key: 'audio/rain.wav' },
				{ id: 'audio-drop', name: 'RAIN drop', key: 'audio/drop.wav' },
				{ id: 'audio-wind', name: 'Wind', key: 'audio/wind.wav' }
			],
			animations: [
				{ id: 'animation-down', name: 'Walk down', url: 'animations/down.png' },
				{ id: 'animation-up', name: 'Walk up', url: 'animations/up.png' },
				{ id: 'animation-fire', name: 'Fire rain', url: 'animations/fire.png' },
				{ id: 'animation-secret', name: 'Secret rain', url: 'animations/secret.png', hidden: true }
			],
			images: [{ id: 'image-rainbow', name: 'Rainbow', url: 'images/rainbow.png' }],
			npcs: [
				{
					id: 'npc-guard',
					name: 'Guard',
					key: 'guard',
					animations: ['animation-up'],
					animationSet: { down: 'animation-down' },
					dialogueSoundProfiles: [{ id: 's1', name: 'Voice', key: 'voice', audioIds: ['audio-voice'] }]
				}
			],
			tilesets: [{ id: 'tileset-grass', name: 'Grass', src: 'tilesets/grass.png', tileSize: 16 }]
		},
		{
			'audio/voice.wav': 'v',
			'audio/rain.wav': 'r',
			'audio/drop.wav': 'd',
			'audio/wind.wav': 'w',
			'animations/down.png': 'a',
			'animations/up.png': 'b',
			'animations/fire.png': 'c',
			'images/rainbow.png': 'i',
			'tilesets/grass.png': 't'
		}
	);
}

let assets: ReturnType<typeof memoryAssets>;
beforeEach(() => {
	assets = memoryAssets();
	openStory();
});
afterEach(() => {
	assets.restore();
	toastStore.toasts.splice(0);
	document.body.innerHTML = '';
	vi.restoreAllMocks();
});

const cards = () =>
	[...document.querySelectorAll<HTMLElement>('[data-testid="pack-asset-card"]')].map((card) => ({
		key: card.dataset.entryKey,
		added: card.dataset.added === 'true'
	}));
const keys = () => cards().map((card) => card.key);
const button = (text: string) =>
	[...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text)!;
const addAllButton = () =>
	[...document.querySelectorAll<HTMLButtonElement>('button')].find((b) =>
		/^Add all \(\d+\)$/.test(b.textContent!.trim())
	)!;
const settle = async () => {
	for (let i = 0; i < 10; i++) await new Promise((done) => setTimeout(done, 0));
	flushSync();
};
function typeSearch(text: string) {
	const input = document.querySelector<HTMLInputElement>('input[placeholder="Search assets"]')!;
	input.value = text;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	flushSync();
}

describe('the pack browser', () => {
	it('leaves out hidden records and what an NPC brings, orders "All" by category, and filters by category and name', async () => {
		const onAddAll = vi.fn(async (entries: PackEntry[]): Promise<AddAllResult> => ({
			added: entries.length,
			errors: []
		}));
		const browser = mount(AssetPackBrowser, {
			target: document.body,
			props: {
				pack: forestPack(),
				addedAssetIds: new Set(['audio:audio-drop']),
				onAddAsset: async () => {},
				onAddAll
			}
		});
		flushSync();
		expect(keys()).toEqual([
			'tilesets:tileset-grass',
			'npcs:npc-guard',
			'images:image-rainbow',
			'animations:animation-fire',
			'audio:audio-rain',
			'audio:audio-drop',
			'audio:audio-wind'
		]);
		expect(addAllButton().textContent?.trim()).toBe('Add all (6)');

		button('Audio').click();
		typeSearch('  RAIN ');
		expect(cards()).toEqual([
			{ key: 'audio:audio-rain', added: false },
			{ key: 'audio:audio-drop', added: true }
		]);
		expect(addAllButton().textContent?.trim()).toBe('Add all (1)');
		addAllButton().click();
		flushSync();
		expect(document.querySelector('dialog[aria-label="Add all assets"]')?.textContent).toContain(
			'This will add 1 assets to your project. Are you sure?'
		);
		button('Add all').click();
		await settle();
		expect(onAddAll.mock.calls.map(([entries]) => entries.map((entry) => entry.id))).toEqual([
			['audio-rain']
		]);

		// Clicking the chosen category again returns to "All"; a search that finds nothing says so.
		button('Audio').click();
		flushSync();
		expect(keys()).toEqual([
			'images:image-rainbow',
			'animations:animation-fire',
			'audio:audio-rain',
			'audio:audio-drop'
		]);
		typeSearch('nothing like it');
		expect(document.body.textContent).toContain('No assets found.');
		expect(addAllButton().disabled).toBe(true);
		unmount(browser);
	});

	it('adds all shown entries; one failure gives the summary toast and every other card shows "Added"', async () => {
		const pack = forestPack();
		pack.files.delete('animations/fire.png');
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const browser = mount(SessionBrowser, { target: document.body, props: { pack, folder } });
		flushSync();
		addAllButton().click();
		button('Add all').click();
		await settle();
		expect(toastStore.toasts.map((toast) => toast.message)).toEqual([
			'Imported 6 assets. 1 errors from other assets.'
		]);
		expect(cards().filter((card) => !card.added)).toEqual([
			{ key: 'animations:animation-fire', added: false }
		]);
		expect(addAllButton().textContent?.trim()).toBe('Add all (1)');
		const story = get(storyStore) as Story;
		expect(story.characters.map((npc) => npc.name)).toEqual(['Guard']);
		// The guard's walks and voice came in with it, hidden.
		expect(
			story.animations
				.filter((a) => a.hidden)
				.map((a) => a.id)
				.sort()
		).toEqual(['animation-down', 'animation-up']);
		unmount(browser);
	});

	it('adds one card, says so, and the card shows "Added"; a failed add says why and stays offered', async () => {
		const pack = forestPack();
		pack.files.delete('audio/wind.wav');
		const browser = mount(SessionBrowser, { target: document.body, props: { pack, folder } });
		flushSync();
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		document.querySelector<HTMLButtonElement>('button[aria-label="Add Rainbow"]')!.click();
		document.querySelector<HTMLButtonElement>('button[aria-label="Add Wind"]')!.click();
		await settle();
		expect(toastStore.toasts.map((toast) => toast.message).sort()).toEqual([
			'Failed to import Wind: Missing file in pack: audio/wind.wav',
			'Imported Rainbow'
		]);
		expect(cards().filter((card) => card.added)).toEqual([{ key: 'images:image-rainbow', added: true }]);
		expect(document.querySelector('button[aria-label="Add Wind"]')).not.toBeNull();
		unmount(browser);
	});
});
