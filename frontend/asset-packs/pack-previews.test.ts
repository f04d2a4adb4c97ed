import { afterEach, describe, expect, it, vi } from 'vitest';
import { listPackEntries } from './pack-entries';
import { getPackEntryPreview } from './pack-previews';
import { getPackFileUrl, releaseParsedAssetPack } from './pack-reader';
import { packOf } from './testing/pack-fixtures';

afterEach(() => vi.restoreAllMocks());

const files = {
	'images/hero.png': 'hero',
	'animations/walk.png': 'walk',
	'animations/up.png': 'up',
	'audio/beep.wav': 'beep',
	'tilesets/grass.png': 'grass',
	'autotiles/water.png': 'water',
	'map-objects/tree.png': 'tree'
};

/** Object URLs numbered in the order they are made: "blob:qm/0", "blob:qm/1", ... */
function numberedObjectUrls() {
	let made = 0;
	vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:qm/${made++}`);
}

describe('pack entry previews', () => {
	it.each([
		['an image', 'images', { url: 'images/hero.png' }, { type: 'image', src: 'blob:qm/0', icon: 'image' }],
		[
			'an image whose file is gone',
			'images',
			{ url: 'images/gone.png' },
			{ type: 'image', src: null, icon: 'image' }
		],
		[
			'a remote image',
			'images',
			{ url: 'https://example.com/x.png' },
			{ type: 'image', src: null, icon: 'image' }
		],
		[
			'audio',
			'audio',
			{ key: 'audio/beep.wav' },
			{ type: 'audio', audioKey: 'blob:qm/0', icon: 'graphic_eq' }
		],
		[
			'an animation without frame values',
			'animations',
			{ url: 'animations/walk.png' },
			{
				type: 'animation',
				animation: { src: 'blob:qm/0', frameWidth: 16, frameHeight: 16, frameRate: 4 },
				icon: 'animation'
			}
		],
		[
			'an animation without a url',
			'animations',
			{ frameWidth: 32 },
			{ type: 'animation', animation: null, icon: 'animation' }
		],
		[
			'a tileset',
			'tilesets',
			{ src: 'tilesets/grass.png' },
			{ type: 'image', src: 'blob:qm/0', icon: 'grid_view' }
		],
		[
			'an autotile with a bad tile size',
			'autotiles',
			{ terrainSrc: 'autotiles/water.png', tileSize: -4 },
			{ type: 'autotile', src: 'blob:qm/0', tileSize: 16, terrainMode: 'wang', icon: 'terrain' }
		],
		[
			'an autotile of the other layout',
			'autotiles',
			{ terrainSrc: 'autotiles/water.png', tileSize: 32, terrainMode: 'rpgmaker' },
			{ type: 'autotile', src: 'blob:qm/0', tileSize: 32, terrainMode: 'rpgmaker', icon: 'terrain' }
		],
		[
			'an animated map object',
			'mapObjects',
			{ src: 'map-objects/tree.png', type: 'animated', animationConfig: { frameWidth: 24, frameRate: 8 } },
			{
				type: 'animation',
				animation: { src: 'blob:qm/0', frameWidth: 24, frameHeight: 16, frameRate: 8 },
				icon: 'deployed_code'
			}
		],
		[
			'a still map object',
			'mapObjects',
			{ src: 'map-objects/tree.png', type: 'static' },
			{ type: 'image', src: 'blob:qm/0', icon: 'deployed_code' }
		]
	])('of %s', (_case, collection, fields, expected) => {
		numberedObjectUrls();
		const pack = packOf({ [collection]: [{ id: 'x-1', name: 'X', ...fields }] }, files);
		const [entry] = listPackEntries(pack.manifest);
		expect(getPackEntryPreview(entry, pack)).toEqual(expected);
	});

	it('of an NPC: the first animation whose file the pack holds, an object URL for that one only', () => {
		numberedObjectUrls();
		const pack = packOf(
			{
				animations: [
					{ id: 'remote', url: 'https://example.com/walk.png' },
					{ id: 'gone', url: 'animations/gone.png' },
					{ id: 'up', url: 'animations/up.png', frameWidth: 32, frameRate: 6 },
					{ id: 'walk', url: 'animations/walk.png' }
				],
				npcs: [
					{ id: 'npc-1', animationSet: { down: 'remote', left: 'gone', up: 'up' }, animations: ['walk'] }
				]
			},
			files
		);
		const npc = listPackEntries(pack.manifest).find((entry) => entry.category === 'npcs')!;
		expect(getPackEntryPreview(npc, pack)).toEqual({
			type: 'animation',
			animation: { src: 'blob:qm/0', frameWidth: 32, frameHeight: 16, frameRate: 6 },
			icon: 'group'
		});
		expect([...pack.blobUrls.keys()]).toEqual(['animations/up.png']);
	});

	it('of an NPC whose only animation is carried in a data URL', () => {
		const pack = packOf({
			animations: [{ id: 'inline', url: 'data:image/png;base64,iVBORw0KGgo=' }],
			npcs: [{ id: 'npc-1', animations: ['inline'] }]
		});
		const npc = listPackEntries(pack.manifest).find((entry) => entry.category === 'npcs')!;
		expect(getPackEntryPreview(npc, pack).animation?.src).toBe('data:image/png;base64,iVBORw0KGgo=');
		expect(pack.blobUrls.size).toBe(0);
	});

	it('makes each object URL once and revokes them all together', () => {
		numberedObjectUrls();
		const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
		const pack = packOf({}, files);
		expect(getPackFileUrl(pack, 'images/hero.png')).toBe('blob:qm/0');
		expect(getPackFileUrl(pack, '/images\\hero.png')).toBe('blob:qm/0');
		expect(getPackFileUrl(pack, 'audio/beep.wav')).toBe('blob:qm/1');
		expect(getPackFileUrl(pack, '')).toBe('');
		expect(getPackFileUrl(pack, 'images/none.png')).toBe('');
		releaseParsedAssetPack(pack);
		expect(revoke.mock.calls.map(([url]) => url)).toEqual(['blob:qm/0', 'blob:qm/1']);
		expect(pack.blobUrls.size).toBe(0);
	});
});
