import { describe, expect, it } from 'vitest';
import { isHiddenPackAsset, isVisiblePackEntry, listPackEntries } from './pack-entries';
import { validatePackManifest } from './pack-manifest';
import {
	assetPackCategories,
	categoryIcons,
	categoryLabels,
	categorySingularLabels,
	categoryToCollectionKey,
	collectionKeyToCategory,
	findAssetPackCategory,
	isAssetCategory
} from './pack-categories';

function manifestOf(assets: Record<string, unknown[]>) {
	return validatePackManifest({
		formatVersion: 2,
		name: 'P',
		assets: {
			images: [],
			animations: [],
			audio: [],
			tilesets: [],
			autotiles: [],
			mapObjects: [],
			npcs: [],
			...assets
		}
	});
}

function listed(assets: Record<string, unknown[]>) {
	const warnings: string[] = [];
	const entries = listPackEntries(manifestOf(assets), (text) => warnings.push(text));
	return { entries, warnings };
}

describe('listing a pack', () => {
	it('walks the collections in the order of the manifest, one entry per record, files each once', () => {
		const manifest = validatePackManifest({
			formatVersion: 2,
			name: 'P',
			assets: {
				npcs: [
					{
						id: 'npc-1',
						name: '  ',
						portraits: [{ src: 'npcs/portraits/a.png' }, { src: 'npcs/portraits/a.png' }]
					}
				],
				images: [{ id: 'image-1', name: ' Hero ', url: 'images\\hero.png', hidden: true }],
				animations: [],
				audio: [],
				tilesets: [],
				autotiles: [
					{ id: 'autotile-1', name: 'Water', terrainSrc: 'a\\src.png', autoTilesetSrc: 'a/sheet.png' }
				],
				mapObjects: []
			}
		});
		const entries = listPackEntries(manifest);
		expect(entries.map(({ category, id, name, filePaths }) => ({ category, id, name, filePaths }))).toEqual([
			{ category: 'npcs', id: 'npc-1', name: 'Untitled asset', filePaths: ['npcs/portraits/a.png'] },
			{ category: 'images', id: 'image-1', name: 'Hero', filePaths: ['images/hero.png'] },
			{ category: 'autotiles', id: 'autotile-1', name: 'Water', filePaths: ['a/src.png', 'a/sheet.png'] }
		]);
		// The entry holds a copy: changing it leaves the manifest alone.
		entries[1].data.name = 'changed';
		expect(manifest.assets.images[0].name).toBe(' Hero ');
		expect(entries.map((entry) => isVisiblePackEntry(entry))).toEqual([true, false, true]);
	});

	it.each([
		['a number', 42, 'Skipped images record 1: it is not an object.'],
		['null', null, 'Skipped images record 1: it is not an object.'],
		['a list', [{ id: 'x' }], 'Skipped images record 1: it is not an object.'],
		['no id', { name: 'x', url: 'images/a.png' }, 'Skipped images record 1: its id is not text.'],
		['a numeric id', { id: 7, url: 'images/a.png' }, 'Skipped images record 1: its id is not text.'],
		['a blank id', { id: '  ' }, 'Skipped images record 1: its id is not text.'],
		['an id with a line break', { id: 'a\nb' }, 'Skipped images record 1: its id is not a usable id.'],
		['a huge id', { id: 'x'.repeat(5000) }, 'Skipped images record 1: its id is not a usable id.'],
		[
			'a name object',
			{ id: 'image-1', name: { text: 'x' } },
			'Skipped images "image-1": its name is not text.'
		]
	])('skips a record that is %s, with a warning', (_case, record, warning) => {
		const { entries, warnings } = listed({ images: [record, { id: 'image-ok', url: 'images/ok.png' }] });
		expect(entries.map((entry) => entry.id)).toEqual(['image-ok']);
		expect(warnings).toEqual([warning]);
	});

	it('leaves out fields of the wrong type and keeps the record', () => {
		const { entries, warnings } = listed({
			audio: [{ id: 'audio-1', name: 'Beep', key: 42, hidden: 'yes' }],
			animations: [{ id: 'animation-1', url: 'animations/a.png', frameWidth: '16', frameRate: null }],
			npcs: [
				{
					id: 'npc-1',
					animations: ['animation-1', 7, null],
					animationSet: { down: 'animation-1', up: 3, left: null },
					portraits: ['face', { id: 'p', src: 5, assetId: 9, sourceType: 'static' }],
					dialogueSoundProfiles: { audioIds: ['audio-1'] }
				}
			]
		});
		const [animation, audio, npc] = entries.map((entry) => entry.data);
		expect(audio).toEqual({ id: 'audio-1', name: 'Beep' });
		expect(animation).toEqual({ id: 'animation-1', url: 'animations/a.png' });
		expect(npc).toEqual({
			id: 'npc-1',
			animations: ['animation-1'],
			animationSet: { down: 'animation-1' },
			portraits: [{ id: 'p', sourceType: 'static' }]
		});
		expect(entries.map((entry) => entry.filePaths)).toEqual([['animations/a.png'], [], []]);
		expect(warnings).toEqual([
			'animations "animation-1": left out "frameWidth", which is not a number.',
			'animations "animation-1": left out "frameRate", which is not a number.',
			'audio "audio-1": left out "key", which is not a string.',
			'audio "audio-1": left out "hidden", which is not a boolean.',
			'npcs "npc-1": left out 2 entries of "animations" that are not text.',
			'npcs "npc-1": left out "animationSet.up", which is not text.',
			'npcs "npc-1": left out "animationSet.left", which is not text.',
			'npcs "npc-1": left out 1 entries of "portraits" that are not records.',
			'npcs "npc-1" portraits 1: left out "assetId", which is not a string or null.',
			'npcs "npc-1" portraits 1: left out "src", which is not a string.',
			'npcs "npc-1": left out "dialogueSoundProfiles", which is not a list of records.'
		]);
	});

	it('keeps references that name no file of the pack out of the file paths, with a warning', () => {
		const { entries, warnings } = listed({
			images: [
				{ id: 'image-1', url: 'https://example.com/x.png' },
				{ id: 'image-2', url: '../x.png' },
				{ id: 'image-4', url: '/etc/passwd' },
				{ id: 'image-3', url: 'data:image/png;base64,AAAA' }
			]
		});
		expect(entries.map((entry) => entry.filePaths)).toEqual([[], [], [], []]);
		expect(warnings).toHaveLength(4);
		expect(warnings[0]).toBe(
			'images "image-1": a file reference names no file inside the pack and is left out.'
		);
	});

	it('hides only a record whose hidden is the boolean true', () => {
		expect([{ hidden: true }, { hidden: 'true' }, { hidden: 1 }, {}, null].map(isHiddenPackAsset)).toEqual([
			true,
			false,
			false,
			false,
			false
		]);
	});
});

describe('the category vocabulary', () => {
	it('labels, icons and collection keys of every category', () => {
		expect(
			assetPackCategories.map((category) => [
				category,
				categoryLabels[category],
				categorySingularLabels[category],
				categoryIcons[category],
				isAssetCategory(category) ? categoryToCollectionKey(category) : null
			])
		).toEqual([
			['asset-pack-settings', 'Asset pack', 'Asset pack', 'settings', null],
			['tilesets', 'Tilesets', 'Tileset', 'image', 'tilesets'],
			['autotiles', 'Autotiles', 'Autotile', 'image', 'autotiles'],
			['map-objects', 'Map objects', 'Object', 'image', 'mapObjects'],
			['npcs', 'NPCs', 'NPC', 'deployed_code', 'npcs'],
			['images', 'Images', 'Image', 'image', 'images'],
			['animations', 'Animations', 'Animation', 'image', 'animations'],
			['audio', 'Audio', 'Audio', 'headphones', 'audio']
		]);
		expect(collectionKeyToCategory('mapObjects')).toBe('map-objects');
		expect(['npcs', 'mapObjects', '', 'Audio', null].map(findAssetPackCategory)).toEqual([
			'npcs',
			undefined,
			undefined,
			undefined,
			undefined
		]);
	});
});
