import { describe, expect, it } from 'vitest';
import { deepCopy, defaultStory, type Story } from '$model/story';
import {
	acceptGameConfig,
	addAttribution,
	applyPreset,
	initialGameConfig,
	presetOf,
	removeAttribution,
	setAttributionField,
	writeGameConfig,
	type GameConfigFields
} from './settings-model';

const story = (extra: Record<string, unknown> = {}) => ({ ...deepCopy(defaultStory), ...extra }) as Story;

describe('game window settings', () => {
	it.each([
		[1280, 720, 'desktop'],
		[1280, 960, 'classic'],
		[720, 1280, 'mobile'],
		[1000, 720, 'custom'],
		[720, 1280.5, 'custom']
	])('%i×%i shows the preset %s', (width, height, preset) => {
		expect(presetOf(width, height)).toBe(preset);
	});

	it('choosing "mobile" writes 720×1280 and keeps the other values and unknown keys', () => {
		const edited = story({
			gameConfig: { width: 1000, height: 700, zoom: 2.5, mode: 'envelope', showSplashScreen: true, extra: 1 }
		});
		const fields = applyPreset(initialGameConfig(edited), 'mobile')!;
		writeGameConfig(edited, fields);
		expect(edited.gameConfig).toEqual({
			width: 720,
			height: 1280,
			zoom: 2.5,
			mode: 'envelope',
			showSplashScreen: true,
			extra: 1
		});
		expect(applyPreset(fields, 'custom')).toBeNull();
	});

	it('shows the defaults for a size or zoom of 0, missing or not a number', () => {
		expect(initialGameConfig(story({ gameConfig: { width: 0, zoom: Number.NaN } }))).toEqual({
			width: 1280,
			height: 960,
			zoom: 5,
			mode: 'fit',
			showSplashScreen: false
		});
		expect(initialGameConfig(story({ gameConfig: undefined })).width).toBe(1280);
	});

	it('keeps the last good width, height and zoom for NaN, 0 or negative entries', () => {
		const good: GameConfigFields = { width: 800, height: 600, zoom: 2, mode: 'fit', showSplashScreen: false };
		const entered = { width: Number.NaN, height: 0, zoom: -1, mode: 'envelope', showSplashScreen: true };
		expect(acceptGameConfig(entered, good)).toEqual({ ...good, mode: 'envelope', showSplashScreen: true });
		expect(acceptGameConfig({ ...good, width: 1, zoom: 0.5 }, good)).toEqual({
			...good,
			width: 1,
			zoom: 0.5
		});
		// Sizes a canvas cannot be allocated at and zooms past the camera's range are brought in;
		// Infinity is no usable number at all.
		expect(acceptGameConfig({ ...good, width: 100000, height: Infinity, zoom: 1e9 }, good)).toEqual({
			...good,
			width: 4096,
			zoom: 50
		});
	});
});

describe('attribution list', () => {
	const entry = (name: string) => ({
		assetName: name,
		authorName: `${name} author`,
		license: 'CC0',
		assetUrl: ''
	});

	it('removing #2 of 3 keeps the first and third, in a new list', () => {
		const edited = story();
		const before = [entry('one'), entry('two'), entry('three')];
		edited.metadata.attributionList = before;
		removeAttribution(edited, 1);
		expect(edited.metadata.attributionList).toEqual([entry('one'), entry('three')]);
		expect(edited.metadata.attributionList).not.toBe(before);
	});

	it('the first keystroke makes the metadata and the list when they are missing', () => {
		const edited = story();
		delete (edited as Partial<Story>).metadata;
		setAttributionField(edited, 0, 'license', 'M');
		expect(edited.metadata).toEqual({
			attributionList: [{ assetName: '', authorName: '', license: 'M', assetUrl: '' }]
		});
	});

	it('a keystroke replaces the list by a copy and changes only its own entry', () => {
		const edited = story();
		addAttribution(edited);
		addAttribution(edited);
		const before = edited.metadata.attributionList!;
		const second = before[1];
		setAttributionField(edited, 0, 'assetName', 'Forest');
		expect(edited.metadata.attributionList).not.toBe(before);
		expect(edited.metadata.attributionList![0].assetName).toBe('Forest');
		expect(before[0].assetName).toBe('');
		expect(edited.metadata.attributionList![1]).toBe(second);
	});
});
