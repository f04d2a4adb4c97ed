import { describe, expect, it } from 'vitest';
import { filterLicenseSuggestions } from './license-suggestions';
import { dropHintPosition, makerDropMessages, makerTakesPaste, planMakerDrop } from './maker-drop';
import { makerCategoryCount, visibleMakerEntries } from './maker-entries';
import { assetPath, categoryPath, parseMakerPath } from './maker-paths';
import { normalizeMakerProject } from './project/maker-records';

describe('maker addresses', () => {
	it.each([
		['/asset-pack-maker', 'asset-pack-settings', null],
		['/asset-pack-maker/', 'asset-pack-settings', null],
		['/asset-pack-maker/animations', 'animations', null],
		['/asset-pack-maker/animations/animation-1a2b3c4d', 'animations', 'animation-1a2b3c4d'],
		['/asset-pack-maker//npcs//npc%20one/extra', 'npcs', 'npc one'],
		['/asset-pack-maker/asset-pack-settings/x', 'asset-pack-settings', null],
		['/asset-pack-maker/nonsense/x', 'asset-pack-settings', null],
		['/asset-pack-maker/images/%E0%A4%A', 'images', '%E0%A4%A'],
		['/images/image-1', 'images', 'image-1']
	])('%s is %s / %s', (path, category, assetId) => {
		expect(parseMakerPath(path)).toEqual({ category, assetId });
	});

	it('links back to what it parses', () => {
		expect(categoryPath('map-objects')).toBe('/asset-pack-maker/map-objects');
		const link = assetPath('npcs', 'a/b?c');
		expect(link).toBe('/asset-pack-maker/npcs/a%2Fb%3Fc');
		expect(parseMakerPath(link)).toEqual({ category: 'npcs', assetId: 'a/b?c' });
	});
});

describe('what a category list shows', () => {
	const project = normalizeMakerProject({
		assets: {
			animations: [
				{ id: 'walk', name: 'Walk' },
				{ id: 'free', name: '  ' },
				{ id: 'face', name: 'Face', hidden: true },
				{ id: 'run', name: 'Run fast' }
			],
			audio: [
				{ id: 'beep', name: 'Beep' },
				{ id: 'song', name: 'Song' }
			],
			npcs: [
				{
					id: 'npc',
					name: 'Ann',
					animations: ['walk', 7],
					dialogueSoundProfiles: [{ audioIds: ['beep'] }, null]
				}
			]
		}
	});

	it('leaves out hidden records and what NPCs own; the search matches names ignoring case', () => {
		const names = (search?: string) =>
			visibleMakerEntries(project, 'animations', search).map((entry) => entry.name);
		expect(names()).toEqual(['Untitled asset', 'Run fast']);
		expect(names('  FAST ')).toEqual(['Run fast']);
		expect(names('walk')).toEqual([]);
		expect(visibleMakerEntries(project, 'audio').map((entry) => entry.id)).toEqual(['song']);
		expect(makerCategoryCount(project, 'animations')).toBe(2);
		expect(makerCategoryCount(project, 'npcs')).toBe(1);
		expect(makerCategoryCount(project, 'images')).toBe(0);
	});
});

describe('dropping and pasting files', () => {
	const png = (name = 'tree.png', type = 'image/png') => new File(['x'], name, { type });
	const ogg = new File(['x'], 'wind.OGG');
	const pack = new File(['x'], 'Forest.QMPACK');

	it.each([
		[
			'three images on Tilesets',
			[png('a.png'), png('b.png'), png('c.png')],
			'tilesets',
			'upload',
			[makerDropMessages.firstFileOnly]
		],
		['an audio file on Images', [ogg], 'images', 'refuse', [makerDropMessages.imageOnly]],
		['a picture on Audio', [png()], 'audio', 'refuse', [makerDropMessages.audioOnly]],
		['audio by its name on Audio', [ogg], 'audio', 'upload', []],
		['a picture known only by its name', [png('x.JPEG', '')], 'npcs', 'upload', []],
		['a pack on the details page', [pack], 'asset-pack-settings', 'import-pack', []],
		[
			'a picture on the details page',
			[png()],
			'asset-pack-settings',
			'refuse',
			['Import failed: select a .qmpack file.']
		],
		[
			'a picture and a pack on the details page',
			[png(), pack],
			'asset-pack-settings',
			'refuse',
			[makerDropMessages.firstFileOnly, 'Import failed: select a .qmpack file.']
		],
		['a file with no page shown', [png()], null, 'refuse', [makerDropMessages.noCategory]]
	] as const)('%s', (_case, files, page, kind, notices) => {
		const plan = planMakerDrop(files as unknown as File[], page);
		expect(plan.kind).toBe(kind);
		expect(plan.notices).toEqual(notices);
		if (plan.kind !== 'refuse') expect(plan.file).toBe(files[0]);
	});

	it("a paste is the maker's only while its list is hovered or focused, never while typing", () => {
		document.body.innerHTML =
			'<input id="search"><div id="list" tabindex="0"></div><div contenteditable="true"><b id="rich"></b></div>';
		const list = document.getElementById('list');
		const search = document.getElementById('search');
		const rich = document.getElementById('rich');
		const base = {
			listShown: true,
			listHovered: true,
			listFocused: false,
			detailsShown: false,
			target: list,
			active: document.body
		};
		expect(makerTakesPaste(base)).toBe(true);
		expect(makerTakesPaste({ ...base, listHovered: false })).toBe(false);
		expect(makerTakesPaste({ ...base, listHovered: false, listFocused: true })).toBe(true);
		expect(makerTakesPaste({ ...base, active: search })).toBe(false);
		expect(makerTakesPaste({ ...base, target: rich })).toBe(false);
		expect(makerTakesPaste({ ...base, listShown: false, listHovered: false, detailsShown: true })).toBe(true);
	});
});

describe('the drop hint', () => {
	const window = { width: 1000, height: 600 };
	it.each([
		['beside the pointer', { x: 100, y: 200 }, { left: 124, top: 200 }],
		['kept inside on the right', { x: 990, y: 200 }, { left: 828, top: 200 }],
		['kept inside at the bottom', { x: 100, y: 599 }, { left: 124, top: 556 }],
		['kept inside at the top left', { x: -50, y: -10 }, { left: 12, top: 12 }]
	])('%s', (_case, pointer, expected) => {
		expect(dropHintPosition(pointer, window)).toEqual(expected);
	});
});

describe('licence suggestions', () => {
	it.each([
		['cc-by', ['CC-BY 3.0', 'CC-BY 4.0', 'CC-BY-SA 4.0', 'CC-BY-NC 4.0', 'CC-BY-NC-SA 4.0']],
		['MIT', []],
		['mi', ['MIT']],
		['', 9],
		['   ', 9],
		['gpl-3.0', []],
		['zzz', []]
	] as const)('%j offers %j', (text, expected) => {
		const offered = filterLicenseSuggestions(text);
		if (typeof expected === 'number') expect(offered).toHaveLength(expected);
		else expect(offered).toEqual(expected);
	});
});
