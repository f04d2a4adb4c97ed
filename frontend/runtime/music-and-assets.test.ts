import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storyWithMaps } from '$model/testing/fake-game';
import { assetUrlMap, buildAssetUrlMap, loadAssetUrl, lookupAssetUrl } from './asset-urls';
import { installGameSeams, registerFolderAssetUrlSource } from './game-seams';
import { MusicManager, type MusicSound } from './music-manager';
import { RuntimeVariables } from './runtime-variables';

/** A sound manager holding one instance per key, recording what each instance is asked to do. */
function fakeSounds(...keys: string[]) {
	const log: string[] = [];
	const sounds = new Map<string, MusicSound & { playing: boolean }>();
	for (const key of keys) {
		const sound = {
			key,
			playing: false,
			play(config?: { loop?: boolean }) {
				log.push(`play ${key}${config?.loop ? ' loop' : ''}`);
				this.playing = true;
			},
			stop() {
				log.push(`stop ${key}`);
				this.playing = false;
			}
		};
		sounds.set(key, sound);
	}
	return { log, sounds, game: { sound: { get: (key: string) => sounds.get(key) ?? null } } };
}

describe('MusicManager', () => {
	it('A, then B, then stop leaves nothing playing and nothing to save', () => {
		const { log, sounds, game } = fakeSounds('a', 'b');
		const music = new MusicManager(game);
		music.setBgMusic({ audioId: 'a' });
		music.setBgMusic({ audioId: 'b' });
		expect(music.activeBgMusicId).toBe('b');
		music.stopBgMusic();
		expect(log).toEqual(['play a loop', 'stop a', 'play b loop', 'stop b']);
		expect([...sounds.values()].some((sound) => sound.playing)).toBe(false);
		expect(music.activeBgMusic).toBeNull();
		expect(music.activeBgMusicId).toBeNull();
	});

	it('setting the playing track again restarts it from the beginning', () => {
		const { log, game } = fakeSounds('a');
		const music = new MusicManager(game);
		music.setBgMusic({ audioId: 'a' });
		music.setBgMusic({ audioId: 'a' });
		expect(log).toEqual(['play a loop', 'stop a', 'play a loop']);
		expect(music.activeBgMusicId).toBe('a');
	});

	it('a sound the game lacks stops the old music and plays nothing', () => {
		const { log, game } = fakeSounds('a');
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const music = new MusicManager(game);
		music.setBgMusic({ audioId: 'a' });
		music.setBgMusic({ audioId: 'missing' });
		music.stopBgMusic();
		expect(log).toEqual(['play a loop', 'stop a']);
		expect(music.activeBgMusic).toBeNull();
		warn.mockRestore();
	});
});

describe('asset URLs', () => {
	let restore = () => {};
	afterEach(() => restore());

	it('maps listed files and used references once each, leaving out those without a URL', async () => {
		const asked: string[] = [];
		restore = installGameSeams({
			projectAssets: {
				activeProjectFolder: () => 'proj',
				listAssetFiles: async () => ['img-1-a.png', 'aud-2-b.ogg', 'orphan.png'],
				collectUsedAssetRefs: () => ['img-1-a.png', 'missing.png', ''],
				getAssetUrl: async (folder, ref) => {
					asked.push(ref);
					return ref === 'missing.png' ? null : `asset://localhost/${folder}/${encodeURIComponent(ref)}`;
				}
			}
		});
		const map = await buildAssetUrlMap('proj', storyWithMaps());
		expect(asked.sort()).toEqual(['aud-2-b.ogg', 'img-1-a.png', 'missing.png', 'orphan.png']);
		expect(map).toEqual({
			'img-1-a.png': 'asset://localhost/proj/img-1-a.png',
			'aud-2-b.ogg': 'asset://localhost/proj/aud-2-b.ogg',
			'orphan.png': 'asset://localhost/proj/orphan.png'
		});
		assetUrlMap.set(map);
		expect([lookupAssetUrl('img-1-a.png'), lookupAssetUrl('missing.png'), lookupAssetUrl('')]).toEqual([
			'asset://localhost/proj/img-1-a.png',
			'missing.png',
			''
		]);
		assetUrlMap.set({});
	});

	it('a failing listing or lookup leaves only the references that got a URL', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		restore = installGameSeams({
			projectAssets: {
				activeProjectFolder: () => 'proj',
				listAssetFiles: () => Promise.reject(new Error('no folder')),
				collectUsedAssetRefs: () => ['ok.png', 'bad.png'],
				getAssetUrl: async (_folder, ref) => {
					if (ref === 'bad.png') throw new Error('broken');
					return 'url:' + ref;
				}
			}
		});
		expect(await buildAssetUrlMap('proj', storyWithMaps())).toEqual({ 'ok.png': 'url:ok.png' });
		warn.mockRestore();
	});

	it('a folder with its own source answers for itself, other folders ask the project assets', async () => {
		restore = installGameSeams({
			projectAssets: {
				activeProjectFolder: () => null,
				listAssetFiles: async () => [],
				collectUsedAssetRefs: () => [],
				getAssetUrl: async (folder, ref) => `project:${folder}/${ref}`
			}
		});
		const unregister = registerFolderAssetUrlSource('workspace', {
			getAssetUrl: async (ref) => `blob:${ref}`
		});
		expect(await loadAssetUrl('a.png', 'workspace')).toBe('blob:a.png');
		expect(await loadAssetUrl('a.png', 'proj')).toBe('project:proj/a.png');
		unregister();
		expect(await loadAssetUrl('a.png', 'workspace')).toBe('project:workspace/a.png');
		expect(get(assetUrlMap)).toEqual({});
	});
});

describe('RuntimeVariables', () => {
	it('copies the story variables with their defaults as values and only sets known ids', () => {
		const story = storyWithMaps();
		story.variables = [{ id: 'v1', name: 'Coins', type: 'number', defaultValue: 3 }];
		const variables = new RuntimeVariables(story);
		variables.set('v1', 7);
		variables.set('nope', 1);
		expect(variables.get('v1')?.value).toBe(7);
		expect(variables.get('nope')).toBeUndefined();
		expect(story.variables[0]).not.toHaveProperty('value');
	});
});
