import { describe, expect, it } from 'vitest';
import { validatePackManifest } from './pack-manifest';

const collections = () => ({
	images: [],
	animations: [],
	audio: [],
	tilesets: [],
	autotiles: [],
	mapObjects: [],
	npcs: []
});
const valid = () => ({ formatVersion: 2, name: 'Pack', assets: collections() });

describe('manifest validation', () => {
	it.each([
		['null', null, 'Invalid pack.json format.'],
		['an array', [valid()], 'Invalid pack.json format.'],
		['a string', '{"formatVersion":2}', 'Invalid pack.json format.'],
		[
			'no version',
			{ name: 'Pack', assets: collections() },
			'Unsupported pack.json format version: undefined. Expected 2.'
		],
		[
			'version "2" as a string',
			{ ...valid(), formatVersion: '2' },
			'Unsupported pack.json format version: 2. Expected 2.'
		],
		['version 1', { ...valid(), formatVersion: 1 }, 'Unsupported pack.json format version: 1. Expected 2.'],
		[
			'version null',
			{ ...valid(), formatVersion: null },
			'Unsupported pack.json format version: null. Expected 2.'
		],
		[
			'a version object',
			{ ...valid(), formatVersion: { v: 2 } },
			'Unsupported pack.json format version: {"v":2}. Expected 2.'
		],
		['no name', { formatVersion: 2, assets: collections() }, 'pack.json is missing a valid pack name.'],
		['a numeric name', { ...valid(), name: 7 }, 'pack.json is missing a valid pack name.'],
		['no assets', { formatVersion: 2, name: 'Pack' }, 'pack.json is missing valid asset collections.'],
		['assets as a list', { ...valid(), assets: [] }, 'pack.json is missing valid asset collections.'],
		[
			'a missing collection',
			{ ...valid(), assets: { ...collections(), npcs: undefined } },
			'pack.json is missing valid asset collections.'
		],
		[
			'a collection as an object',
			{ ...valid(), assets: { ...collections(), audio: {} } },
			'pack.json is missing valid asset collections.'
		]
	])('refuses %s', (_case, value, message) => {
		expect(() => validatePackManifest(value)).toThrow(message);
	});

	it('checks the version before the name and the name before the collections', () => {
		expect(() => validatePackManifest({ formatVersion: 3 })).toThrow('format version: 3');
		expect(() => validatePackManifest({ formatVersion: 2 })).toThrow('valid pack name');
	});

	it('keeps optional texts only when they are strings and drops unknown collections', () => {
		const { npcs, ...others } = collections();
		const manifest = validatePackManifest({
			...valid(),
			name: '',
			description: 'Forest tiles',
			author: 42,
			license: 'CC0',
			extra: 'ignored',
			assets: { npcs, sounds: [1], ...others }
		});
		expect(manifest).toEqual({
			formatVersion: 2,
			name: '',
			description: 'Forest tiles',
			license: 'CC0',
			assets: collections()
		});
		// The collections keep the order they had in the file.
		expect(Object.keys(manifest.assets)[0]).toBe('npcs');
	});
});
