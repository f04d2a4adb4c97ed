import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore, type Character, type Story } from '$model';
import { listPackEntries } from './pack-entries';
import type { PackEntry, ParsedAssetPack } from './pack-format';
import {
	addAllPackAssets,
	addPackAsset,
	getImportContext,
	importCategoryOrder,
	makeProjectAssetFileName
} from './pack-import';
import { memoryAssets, openStory, packOf } from './testing/pack-fixtures';

const folder = 'qm_0a1b2c3d_forest';
let assets: ReturnType<typeof memoryAssets>;

beforeEach(() => {
	assets = memoryAssets();
	openStory();
});
afterEach(() => {
	assets.restore();
	vi.restoreAllMocks();
});

const story = () => get(storyStore) as Story & Record<string, unknown[]>;
const entryOf = (pack: ParsedAssetPack, key: string): PackEntry =>
	listPackEntries(pack.manifest).find((entry) => `${entry.category}:${entry.id}` === key)!;
const fileText = (name: string) => new TextDecoder().decode(assets.files.get(name));

/** An NPC that uses two walking animations, an animated and a static portrait and a voice. */
function npcPack(): ParsedAssetPack {
	return packOf(
		{
			animations: [
				{ id: 'animation-down', name: 'Down', url: 'animations/animation-down-walk.png', frameWidth: 16 },
				{ id: 'animation-up', name: 'Up', url: 'animations/animation-up-walk.png' },
				{ id: 'animation-talk', name: 'Talk', url: 'animations/animation-talk.png', hidden: true }
			],
			images: [{ id: 'image-face', name: 'Face', url: 'images/image-face.png', hidden: true }],
			audio: [{ id: 'audio-voice', name: 'Voice', key: 'audio/audio-voice.wav', hidden: true }],
			npcs: [
				{
					id: 'npc-1',
					name: 'Ann',
					key: 'ann',
					description: 'A guide',
					animations: ['animation-down'],
					animationSet: { down: 'animation-down', up: 'animation-up', left: '' },
					portraits: [
						{ id: 'p1', name: 'Talking', key: 'talking', sourceType: 'animated', assetId: 'animation-talk' },
						{ id: 'p2', name: 'Calm', key: 'calm', sourceType: 'static', assetId: 'image-face' }
					],
					dialogueSoundProfiles: [
						{ id: 's1', name: 'Voice', key: 'voice', audioIds: ['audio-voice', 'audio-other'] }
					]
				}
			]
		},
		{
			'animations/animation-down-walk.png': 'down strip',
			'animations/animation-up-walk.png': 'up strip',
			'animations/animation-talk.png': 'talk strip',
			'images/image-face.png': 'face',
			'audio/audio-voice.wav': 'voice'
		}
	);
}

describe('importing an NPC', () => {
	it('brings what it uses first, hides it, adds the NPC last, and a second import returns at once', async () => {
		const pack = npcPack();
		const counts: string[] = [];
		const unsubscribe = storyStore.subscribe((s) =>
			counts.push(
				['animations', 'images', 'audio', 'characters']
					.map((key) => (s as unknown as Record<string, unknown[]>)[key]?.length ?? 0)
					.join(' ')
			)
		);
		try {
			expect(await addPackAsset(entryOf(pack, 'npcs:npc-1'), pack, folder)).toBe('npc-1');
		} finally {
			unsubscribe();
		}
		// Animations, then the image, then the audio; the NPC comes last, when all are there.
		expect(counts.slice(1)).toEqual([
			'1 0 0 0',
			'2 0 0 0',
			'3 0 0 0',
			'3 1 0 0',
			'3 1 1 0',
			'3 1 1 1',
			'3 1 1 1'
		]);

		const s = story();
		expect(s.animations.map((a) => [a.id, a.hidden])).toEqual([
			['animation-down', true],
			['animation-up', true],
			['animation-talk', true]
		]);
		expect(s.images!.map((i) => [i.id, i.hidden])).toEqual([['image-face', true]]);
		expect(s.audio!.map((a) => [a.id, a.hidden])).toEqual([['audio-voice', true]]);

		// Each record points at its own new file, whose bytes are the pack's.
		const down = s.animations[0];
		expect(down.url).toMatch(/^animation-[a-z0-9]{1,8}-animation-down-walk\.png$/);
		expect(fileText(down.url)).toBe('down strip');
		expect(fileText(s.audio![0].key)).toBe('voice');
		expect(down.metadata).toEqual({ packName: 'Forest Pack', author: 'Ann', license: 'CC0' });

		const npc = s.characters[0] as Character;
		expect(npc).toMatchObject({
			id: 'npc-1',
			animations: ['animation-down'],
			animationSet: { down: 'animation-down', up: 'animation-up', left: '' },
			portraits: [
				{ id: 'p1', sourceType: 'animated', assetId: 'animation-talk' },
				{ id: 'p2', sourceType: 'static', assetId: 'image-face' }
			],
			dialogueSoundProfiles: [{ audioIds: ['audio-voice', 'audio-other'] }],
			metadata: { packName: 'Forest Pack', author: 'Ann', license: 'CC0' }
		});
		expect(assets.writeAsset).toHaveBeenCalledTimes(5);

		const before = get(storyStore);
		const updates = vi.fn();
		const stop = storyStore.subscribe(updates);
		expect(await addPackAsset(entryOf(pack, 'npcs:npc-1'), pack, folder)).toBe('npc-1');
		stop();
		expect(updates).toHaveBeenCalledTimes(1);
		expect(assets.writeAsset).toHaveBeenCalledTimes(5);
		expect(get(storyStore)).toBe(before);
		expect(story().characters).toHaveLength(1);
	});

	it('imports an NPC started twice at once only once', async () => {
		const pack = npcPack();
		const npc = entryOf(pack, 'npcs:npc-1');
		const ids = await Promise.all([addPackAsset(npc, pack, folder), addPackAsset(npc, pack, folder)]);
		expect(ids).toEqual(['npc-1', 'npc-1']);
		expect(story().characters).toHaveLength(1);
		expect(story().animations).toHaveLength(3);
	});

	it('fails when a dependency id is taken, and adds nothing and writes nothing', async () => {
		openStory({ animations: [{ id: 'animation-up', name: 'Mine', url: 'mine.png', ...frames() }] });
		const pack = npcPack();
		await expect(addPackAsset(entryOf(pack, 'npcs:npc-1'), pack, folder)).rejects.toThrow(
			'Asset with ID "animation-up" already exists'
		);
		expect(story().animations.map((a) => a.id)).toEqual(['animation-up']);
		expect(story().animations[0].hidden).toBeUndefined();
		expect(story().characters).toEqual([]);
		expect(story().images).toEqual([]);
		expect(assets.writeAsset).not.toHaveBeenCalled();
		// Nothing was recorded as imported: after the clash is gone, the import goes through.
		openStory();
		expect(await addPackAsset(entryOf(pack, 'npcs:npc-1'), pack, folder)).toBe('npc-1');
		expect(story().animations).toHaveLength(3);
	});

	it('turns older portraits into hidden records with new ids and blanks what names nothing', async () => {
		openStory({ images: [{ id: 'taken', name: 'x', url: 'x' }] });
		const pack = packOf(
			{
				npcs: [
					{
						id: 'npc-old',
						name: 'Old',
						portraits: [
							{ id: 'a', name: 'Smile', sourceType: 'static', src: 'npcs/portraits/npc-old-smile.png' },
							{
								id: 'b',
								name: '',
								sourceType: 'animated',
								src: 'npcs/portraits/npc-old-talk.png',
								animationConfig: { frameWidth: 32, frameRate: 'fast' }
							},
							{ id: 'c', name: 'Gone', sourceType: 'static', src: 'https://example.com/face.png' },
							{ id: 'd', name: 'Nothing', sourceType: 'static', animationConfig: {} }
						]
					}
				]
			},
			{ 'npcs/portraits/npc-old-smile.png': 'smile', 'npcs/portraits/npc-old-talk.png': 'talk' }
		);
		await addPackAsset(entryOf(pack, 'npcs:npc-old'), pack, folder);
		const s = story();
		const image = s.images!.find((i) => i.name === 'Smile')!;
		const animation = s.animations.find((a) => a.name === 'Dialogue portrait')!;
		expect(image).toMatchObject({ hidden: true, metadata: { packName: 'Forest Pack' } });
		expect(image.id).toMatch(/^[a-z0-9]{8}$/);
		expect(fileText(image.url)).toBe('smile');
		expect(image.url).toMatch(/^npc-[a-z0-9]{1,8}-npc-old-smile\.png$/);
		expect(animation).toMatchObject({
			frameWidth: 32,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0,
			hidden: true
		});
		expect(fileText(animation.url)).toBe('talk');
		expect(s.characters[0].portraits).toEqual([
			{ id: 'a', name: 'Smile', sourceType: 'static', assetId: image.id },
			{ id: 'b', name: '', sourceType: 'animated', assetId: animation.id },
			{ id: 'c', name: 'Gone', sourceType: 'static', assetId: null },
			{ id: 'd', name: 'Nothing', sourceType: 'static', assetId: null }
		]);
	});

	it.each([
		{ what: 'a key an NPC of the project has', npc: { name: 'Bob', key: 'bob' }, key: 'bob_2' },
		{ what: 'the key "none"', npc: { name: 'Nobody', key: 'none' }, key: 'none_2' },
		{ what: 'the key "None"', npc: { name: 'Nobody', key: 'None' }, key: 'none_2' },
		{ what: 'the key "player"', npc: { name: 'Hero', key: 'player' }, key: 'player_2' },
		{ what: 'no key, named like an NPC of the project', npc: { name: 'Bob' }, key: 'bob_2' },
		{ what: 'a key of its own', npc: { name: 'Bob', key: 'Bobby' }, key: 'Bobby' }
	])('gives an NPC with $what a key of its own in the project', async ({ npc, key }) => {
		openStory({ characters: [{ id: 'mine', name: 'Bob', key: 'bob', description: '' }] });
		const pack = packOf({ npcs: [{ id: 'npc-2', ...npc }] });
		await addPackAsset(entryOf(pack, 'npcs:npc-2'), pack, folder);
		expect((story().characters as Character[]).map((record) => record.key)).toEqual(['bob', key]);
	});

	it("never hides the project's own assets that a pack NPC happens to name", async () => {
		openStory({ animations: [{ id: 'mine', name: 'Mine', url: 'mine.png', ...frames() }] });
		const pack = packOf({ npcs: [{ id: 'npc-2', name: 'B', animations: ['mine'] }] });
		await addPackAsset(entryOf(pack, 'npcs:npc-2'), pack, folder);
		expect(story().animations[0].hidden).toBeUndefined();
		expect(story().characters[0].animations).toEqual(['mine']);
	});
});

const frames = () => ({ frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 });

describe('refusing an entry before anything is written', () => {
	it.each([
		[
			'an id the project has',
			'tilesets',
			{ terrainTilesets: [{ id: 'tileset-1', name: 'Mine', tileSize: 16, src: 'a.png' }] },
			'tileset-1'
		],
		['a fallback animation id', 'animations', {}, 'actor-fallback-up'],
		["the fallback tileset's texture key", 'tilesets', {}, 'fallback-tileset'],
		["a fallback strip's texture key", 'images', {}, 'actor-fallback-idleframes'],
		['a framework texture key', 'images', {}, '__MISSING']
	])('refuses %s, leaving no file behind', async (_case, collection, project, id) => {
		openStory(project as Partial<Story>);
		const field = { tilesets: 'src', animations: 'url', images: 'url' }[collection]!;
		const pack = packOf(
			{ [collection]: [{ id, name: 'Theirs', [field]: 'files/x.png' }] },
			{ 'files/x.png': 'x' }
		);
		const [entry] = listPackEntries(pack.manifest);
		await expect(addPackAsset(entry, pack, folder)).rejects.toThrow(`Asset with ID "${id}" already exists`);
		expect(assets.writeAsset).not.toHaveBeenCalled();
	});

	it('refuses an entry whose second file is missing without writing the first', async () => {
		const pack = packOf(
			{
				autotiles: [
					{
						id: 'autotile-1',
						name: 'Water',
						terrainSrc: 'autotiles/source/a.png',
						autoTilesetSrc: 'autotiles\\generated\\b.png'
					}
				]
			},
			{ 'autotiles/source/a.png': 'a' }
		);
		const [entry] = listPackEntries(pack.manifest);
		await expect(addPackAsset(entry, pack, folder)).rejects.toThrow(
			'Missing file in pack: autotiles/generated/b.png'
		);
		expect(assets.writeAsset).not.toHaveBeenCalled();
		expect(story().terrains).toBeUndefined();
	});

	it('passes a failed write on and lets the entry be tried again', async () => {
		const pack = packOf(
			{ images: [{ id: 'image-1', name: 'Hero', url: 'images/hero.png' }] },
			{ 'images/hero.png': 'hero' }
		);
		const [entry] = listPackEntries(pack.manifest);
		assets.writeAsset.mockRejectedValueOnce(new Error('Could not write asset locally disk full'));
		await expect(addPackAsset(entry, pack, folder)).rejects.toThrow('disk full');
		expect(story().images).toEqual([]);
		expect(await addPackAsset(entry, pack, folder)).toBe('image-1');
		expect(story().images).toHaveLength(1);
	});

	it('refuses to import without a project folder', async () => {
		const pack = packOf(
			{ images: [{ id: 'image-1', url: 'images/hero.png' }] },
			{ 'images/hero.png': 'hero' }
		);
		const [entry] = listPackEntries(pack.manifest);
		for (const target of ['', '__dmq_mbtgm_kqth_uohqw_mmdj__'])
			await expect(addPackAsset(entry, pack, target)).rejects.toThrow('Import failed: no project is open.');
	});
});

describe('the imported record', () => {
	const ownMetadata = { packName: 'Old', author: 'Someone', license: 'GPL', source: 'kept' };
	const packNoAuthor = { author: undefined, license: 'CC0' };
	const fromPack = { packName: 'Forest Pack', license: 'CC0' };
	const laidOver = { source: 'kept', ...fromPack };
	it.each([
		{
			collection: 'images',
			fields: { url: 'f/a.png' },
			project: 'images',
			expected: { url: 'NEW', metadata: fromPack }
		},
		{ collection: 'images', fields: { url: '' }, project: 'images', expected: { url: '' } },
		{ collection: 'images', fields: {}, project: 'images', expected: {} },
		{
			collection: 'animations',
			fields: { url: 'f/a.png', frameWidth: 8 },
			project: 'animations',
			expected: { url: 'NEW', frameWidth: 8, metadata: fromPack }
		},
		{
			collection: 'audio',
			fields: { key: 'f/a.png' },
			project: 'audio',
			expected: { key: 'NEW', metadata: fromPack }
		},
		{ collection: 'audio', fields: {}, project: 'audio', expected: { key: '' } },
		{
			collection: 'tilesets',
			fields: { src: 'f/a.png', tileSize: 32 },
			project: 'terrainTilesets',
			expected: { src: 'NEW', tileSize: 32, metadata: laidOver }
		},
		{ collection: 'tilesets', fields: {}, project: 'terrainTilesets', expected: { src: '' } },
		{
			collection: 'autotiles',
			fields: { terrainSrc: 'f/a.png', autoTilesetSrc: '  ' },
			project: 'terrains',
			expected: { terrainSrc: 'NEW', autoTilesetSrc: '', metadata: laidOver }
		},
		{
			collection: 'mapObjects',
			fields: { src: 'f/a.png', type: 'static', collisionBox: null },
			project: 'mapObjects',
			expected: { src: 'NEW', collisionBox: null, metadata: laidOver }
		},
		{
			collection: 'npcs',
			fields: { key: 'k' },
			project: 'characters',
			expected: { key: 'k', metadata: fromPack }
		}
	])('$collection with $fields', async ({ collection, fields, project: projectKey, expected }) => {
		const pack = packOf(
			{ [collection]: [{ id: 'x-1', name: 'X', metadata: ownMetadata, ...fields }] },
			{ 'f/a.png': 'bytes' },
			packNoAuthor
		);
		const [entry] = listPackEntries(pack.manifest);
		await addPackAsset(entry, pack, folder);
		const record = (story()[projectKey] as Record<string, unknown>[])[0];
		const written = [...assets.files.keys()][0];
		const resolved = Object.fromEntries(
			Object.entries(expected).map(([key, value]) => [key, value === 'NEW' ? written : value])
		);
		expect(record).toMatchObject({ id: 'x-1', name: 'X', ...resolved });
		if ('metadata' in expected) expect(record.metadata).toEqual(expected.metadata);
		if (!('url' in fields) && collection === 'images') expect('url' in record).toBe(false);
	});

	it('keeps "__proto__" keys of a record as plain data', async () => {
		const tileset = JSON.parse(
			'{"id":"tileset-1","src":"t.png","__proto__":{"polluted":1},"metadata":{"__proto__":{"polluted":2},"source":"x"}}'
		);
		const pack = packOf({ tilesets: [tileset] }, { 't.png': 'x' });
		await addPackAsset(listPackEntries(pack.manifest)[0], pack, folder);
		const record = story().terrainTilesets![0] as unknown as Record<string, unknown>;
		expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
		expect(Object.getPrototypeOf(record.metadata)).toBe(Object.prototype);
		expect(({} as Record<string, unknown>).polluted).toBeUndefined();
		expect(record.metadata).toMatchObject({
			source: 'x',
			packName: 'Forest Pack',
			author: 'Ann',
			license: 'CC0'
		});
	});

	it('gives records a pack without author or licence only the pack name', async () => {
		const pack = packOf(
			{ images: [{ id: 'image-1', url: 'i.png' }] },
			{ 'i.png': 'x' },
			{ author: '', license: undefined }
		);
		await addPackAsset(listPackEntries(pack.manifest)[0], pack, folder);
		expect(story().images![0].metadata).toEqual({ packName: 'Forest Pack' });
	});

	it('names project files "<prefix>-<random>-<base name>", safe and encoded', () => {
		expect(makeProjectAssetFileName('image', 'images/image-3f9c1a2b-hero.png', 'k2j8x0qa')).toBe(
			'image-k2j8x0qa-image-3f9c1a2b-hero.png'
		);
		expect(makeProjectAssetFileName('audio', 'a/b c%d?.wav', 'r')).toBe('audio-r-b-c-d-.wav');
		expect(makeProjectAssetFileName('npc', '///', 'r')).toBe('npc-r-asset');
		expect(
			makeProjectAssetFileName('map-object', `x/${'é'.repeat(300)}.png`, 'r').length
		).toBeLessThanOrEqual(255);
	});

	it('draws another name when the folder already has the one drawn', async () => {
		assets.files.set('image-aaaaaaaa-hero.png', new TextEncoder().encode('mine'));
		const random = vi.spyOn(Math, 'random');
		random.mockReturnValueOnce(0.2821109832063771 /* "aaaaaaaa" */).mockReturnValueOnce(0.5);
		const pack = packOf({ images: [{ id: 'image-1', url: 'hero.png' }] }, { 'hero.png': 'theirs' });
		await addPackAsset(listPackEntries(pack.manifest)[0], pack, folder);
		expect(fileText('image-aaaaaaaa-hero.png')).toBe('mine');
		expect(fileText(story().images![0].url)).toBe('theirs');
	});
});

describe('adding all entries', () => {
	it('imports in category order, what an NPC uses first, and reports the one failure', async () => {
		const pack = packOf(
			{
				npcs: [{ id: 'npc-1', name: 'Ann', dialogueSoundProfiles: [{ audioIds: ['audio-1'] }] }],
				images: [{ id: 'image-bad', name: 'Broken', url: 'images/gone.png' }],
				audio: [{ id: 'audio-1', name: 'Voice', key: 'audio/voice.wav' }],
				tilesets: [{ id: 'tileset-1', name: 'Grass', src: 'tilesets/grass.png', tileSize: 16 }]
			},
			{ 'audio/voice.wav': 'voice', 'tilesets/grass.png': 'grass' }
		);
		const order: string[] = [];
		const stop = storyStore.subscribe((s) => {
			const r = s as unknown as Record<string, { id: string }[] | undefined>;
			for (const key of ['audio', 'terrainTilesets', 'characters'])
				for (const record of r[key] ?? []) if (!order.includes(record.id)) order.push(record.id);
		});
		const entries = listPackEntries(pack.manifest);
		const result = await addAllPackAssets(entries, pack, folder);
		stop();
		expect(result).toEqual({
			added: 3,
			errors: ['[images:image-bad] Broken: Missing file in pack: images/gone.png']
		});
		expect(order).toEqual(['audio-1', 'tileset-1', 'npc-1']);
		expect(story().audio![0].hidden).toBe(true);
		expect(entries.map((entry) => entry.id)).toEqual(['npc-1', 'image-bad', 'audio-1', 'tileset-1']);
		// Entries already imported with this pack count again as added.
		expect(await addAllPackAssets(entries.slice(2), pack, folder)).toEqual({ added: 2, errors: [] });
		expect(importCategoryOrder).toEqual([
			'animations',
			'images',
			'audio',
			'tilesets',
			'autotiles',
			'map-objects',
			'npcs'
		]);
	});

	it('keeps one context per pack object: the same file read again starts afresh', async () => {
		const first = packOf({ images: [{ id: 'image-1', url: 'i.png' }] }, { 'i.png': 'x' });
		const again = packOf({ images: [{ id: 'image-1', url: 'i.png' }] }, { 'i.png': 'x' });
		expect(getImportContext(first)).toBe(getImportContext(first));
		await addPackAsset(listPackEntries(first.manifest)[0], first, folder);
		expect(getImportContext(first).idMapByCategory.images.get('image-1')).toBe('image-1');
		expect(getImportContext(again).idMapByCategory.images.size).toBe(0);
		await expect(addPackAsset(listPackEntries(again.manifest)[0], again, folder)).rejects.toThrow(
			'already exists'
		);
	});
});
