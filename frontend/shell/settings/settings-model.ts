/**
 * What the project settings page reads from and writes into the story: the game window's
 * configuration with its canvas presets, and the attribution list.
 */
import { gameSizeLimits, zoomLimits } from '$model/limits';
import { defaultStory, type Attribution, type GameConfig, type Story } from '$model/story';

export interface CanvasPreset {
	label: string;
	value: string;
	width: number;
	height: number;
}

export const canvasPresets: readonly CanvasPreset[] = [
	{ label: '4:3 Classic', value: 'classic', width: 1280, height: 960 },
	{ label: '9:16 Mobile', value: 'mobile', width: 720, height: 1280 },
	{ label: '16:9 Desktop', value: 'desktop', width: 1280, height: 720 }
];

/** The preset of a canvas size, or "custom" when it is none of them. */
export function presetOf(width: number, height: number): string {
	return (
		canvasPresets.find((preset) => preset.width === width && preset.height === height)?.value ?? 'custom'
	);
}

export const windowModes = [
	{ label: 'Fit window', value: 'fit' },
	{ label: 'Fill window', value: 'envelope' }
] as const;

/** The five values the page shows for the game window. */
export type GameConfigFields = Pick<GameConfig, 'width' | 'height' | 'zoom' | 'mode' | 'showSplashScreen'>;

const defaults = defaultStory.gameConfig;

function positive(value: unknown): value is number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/** The values shown when the page opens: the story's, or the default story's where missing. */
export function initialGameConfig(story: Story): GameConfigFields {
	const config = (story.gameConfig ?? {}) as Partial<GameConfig>;
	return {
		width: positive(config.width) ? config.width : defaults.width,
		height: positive(config.height) ? config.height : defaults.height,
		zoom: positive(config.zoom) ? config.zoom : defaults.zoom,
		mode: typeof config.mode === 'string' && config.mode ? config.mode : defaults.mode,
		showSplashScreen: config.showSplashScreen === true
	};
}

function within(value: number, limits: { min: number; max: number }): number {
	return Math.min(limits.max, Math.max(limits.min, value));
}

/**
 * The values to store after an entry: a width, height or zoom that is not a positive number keeps
 * the last good value, so the game never gets a canvas or camera of NaN, 0 or less; a positive one
 * is brought into the range a canvas and a camera can take.
 */
export function acceptGameConfig(entered: GameConfigFields, lastGood: GameConfigFields): GameConfigFields {
	return {
		width: positive(entered.width) ? within(entered.width, gameSizeLimits) : lastGood.width,
		height: positive(entered.height) ? within(entered.height, gameSizeLimits) : lastGood.height,
		zoom: positive(entered.zoom) ? within(entered.zoom, zoomLimits) : lastGood.zoom,
		mode: entered.mode,
		showSplashScreen: entered.showSplashScreen
	};
}

/** The story's `gameConfig` with the page's five values over the old ones. */
export function writeGameConfig(story: Story, fields: GameConfigFields): void {
	story.gameConfig = { ...(story.gameConfig ?? {}), ...fields };
}

/** The size of a chosen preset with the other values kept; null for "custom" or an unknown value. */
export function applyPreset(fields: GameConfigFields, value: string): GameConfigFields | null {
	const preset = canvasPresets.find((entry) => entry.value === value);
	return preset ? { ...fields, width: preset.width, height: preset.height } : null;
}

export const emptyAttribution = (): Attribution => ({
	assetName: '',
	authorName: '',
	license: '',
	assetUrl: ''
});

export function attributionsOf(story: Story): Attribution[] {
	const list = story.metadata?.attributionList;
	return Array.isArray(list) ? list : [];
}

/** Replaces the story's list by a copy, so subscribers of the story see the change. */
function replaceList(story: Story, list: Attribution[]): void {
	const holder = story as unknown as Record<string, unknown>;
	if (typeof holder.metadata !== 'object' || holder.metadata === null) holder.metadata = {};
	story.metadata.attributionList = list;
}

/** Writes one field of entry `index`, making the metadata, the list and the entry when missing. */
export function setAttributionField(
	story: Story,
	index: number,
	field: keyof Attribution,
	value: string
): void {
	const list = [...attributionsOf(story)];
	while (list.length <= index) list.push(emptyAttribution());
	list[index] = { ...list[index], [field]: value };
	replaceList(story, list);
}

export function addAttribution(story: Story): void {
	replaceList(story, [...attributionsOf(story), emptyAttribution()]);
}

export function removeAttribution(story: Story, index: number): void {
	replaceList(
		story,
		attributionsOf(story).filter((_, at) => at !== index)
	);
}
