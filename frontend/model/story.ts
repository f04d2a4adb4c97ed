/**
 * The story document: the whole game as one JSON object (`story.json`, and the exported game).
 *
 * The model takes parsed JSON as it is and reads every key optionally. Keys it does not know
 * stay in the records: edits copy records with all their keys and change only what they edit.
 */
import { fallbackActorStripUrls } from './art';
import { toKey } from './ids';
import { defaultMap, type StoryMap } from './map';
import { editorVersion, latestStorySchemaVersion } from './schema-version';

/** Asset records carried in from an asset pack. */
export interface AssetPackOrigin {
	packName: string;
	author: string;
	license: string;
}

export interface Attribution {
	assetName: string;
	authorName: string;
	license: string;
	assetUrl: string;
}

export interface StoryMetadata {
	/** Project id: eight lower-case hexadecimal digits. */
	storyId?: string;
	/** Milliseconds since the epoch. */
	lastUpdated?: number;
	qmMakerVersion?: string;
	schemaVersion: number;
	attributionList?: Attribution[];
}

export interface GameConfig {
	width: number;
	height: number;
	zoom: number;
	/** "fit" keeps the whole canvas visible; anything else (e.g. "envelope") follows the container. */
	mode: string;
	showSplashScreen: boolean;
}

export interface PlainLayoutBackground {
	type: 'plain';
	backgroundColor: string;
	borderColor: string;
	borderWidth: number;
	borderRadius: number;
}

export interface NineSliceLayoutBackground {
	type: 'nine-slice';
	src: string;
	slice: { top: number; right: number; bottom: number; left: number };
	repeat: 'stretch' | 'repeat';
}

export type LayoutBackground = PlainLayoutBackground | NineSliceLayoutBackground;

export interface LayoutTextStyles {
	fontFamily: string;
	fontSize: number;
	fontWeight: number;
	color: string;
	textAlign: string;
}

export interface DialogueSoundProfile {
	id: string;
	name: string;
	key: string;
	audioIds: string[];
	characterInterval: number;
	minPitch: number;
	maxPitch: number;
	volume: number;
	stopPreviousSource: boolean;
	skipSilentSpaces: boolean;
	skipSilentNewLines: boolean;
	silentCharacters: string;
}

export interface DialogueLayout {
	id: string;
	key: string;
	name: string;
	bottomGap: number;
	textBox: { width: number; background: LayoutBackground; textStyles: LayoutTextStyles };
	portrait: {
		enabled: boolean;
		style: 'box' | 'full';
		side: 'left' | 'right';
		vertical: 'above' | 'below';
	};
	nameBox: {
		enabled: boolean;
		position: 'left' | 'right';
		textStyles: LayoutTextStyles;
		background: LayoutBackground;
	};
	preview: { sampleText: string; sampleName: string; samplePortraitId: string | null };
	dialogueSoundProfiles: DialogueSoundProfile[];
}

export interface ChoiceLayout {
	id: string;
	name: string;
	width: number;
	bottomGap: number;
	background: LayoutBackground;
	textStyles: LayoutTextStyles;
	hoverColor: string;
	preview: { samplePrompt: string; sampleChoices: string[]; selectedIndex: number };
}

export interface GameUI {
	dialogLayouts: DialogueLayout[];
	defaultDialogLayoutId: string;
	choiceLayouts: ChoiceLayout[];
	defaultChoiceLayoutId: string;
}

export interface AnimationFrameConfig {
	frameWidth: number;
	frameHeight: number;
	frameRate: number;
	margin: number;
	spacing: number;
}

export interface CollisionBox {
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface ImageAsset {
	id: string;
	name: string;
	url: string;
	hidden?: boolean;
	metadata?: AssetPackOrigin;
}

export interface AnimationAsset extends AnimationFrameConfig {
	id: string;
	name: string;
	/** Asset reference of the frame strip. */
	url: string;
	hidden?: boolean;
	metadata?: AssetPackOrigin;
}

export interface AudioAsset {
	id: string;
	name: string;
	/** Asset reference of the sound file. */
	key: string;
	hidden?: boolean;
	metadata?: AssetPackOrigin;
}

export interface TilesetAsset {
	id: string;
	name: string;
	tileSize: number;
	src: string;
	metadata?: AssetPackOrigin;
}

export interface AutotileAsset {
	id: string;
	name: string;
	tileSize: number;
	terrainSrc: string;
	autoTilesetSrc: string;
	terrainMode: 'wang' | 'rpgmaker';
	metadata?: AssetPackOrigin;
}

export interface MapObjectDefinition {
	id: string;
	name: string;
	src: string;
	type: 'static' | 'animated';
	collisionBox: CollisionBox | null;
	animationConfig?: AnimationFrameConfig;
	/** Percent of the image height, 0 to 100. */
	depthOrigin?: number;
	metadata?: AssetPackOrigin;
}

/** Which animation an actor plays; each entry an AnimationAsset id, or empty for none. */
export interface AnimationSet {
	up?: string;
	down?: string;
	left?: string;
	right?: string;
	idleUp?: string;
	idleDown?: string;
	idleLeft?: string;
	idleRight?: string;
}

export type PortraitSourceType = 'static' | 'animated';

export interface Portrait {
	id: string;
	name: string;
	key: string;
	sourceType: PortraitSourceType;
	/** An ImageAsset id ("static") or an AnimationAsset id ("animated"). */
	assetId: string | null;
}

export interface PlayerDefinition {
	startingMap?: string;
	animationSet: AnimationSet;
	animations?: string[];
	portraits: Portrait[];
	dialogueSoundProfiles: DialogueSoundProfile[];
	defaultAnimationConfig: AnimationFrameConfig;
	collisionBox?: CollisionBox;
}

export interface Character {
	id: string;
	name: string;
	key: string;
	description: string;
	animations?: string[];
	animationSet?: AnimationSet;
	portraits?: Portrait[];
	dialogueSoundProfiles?: DialogueSoundProfile[];
	metadata?: AssetPackOrigin;
}

export type StoryVariableType = 'string' | 'number' | 'boolean';

export interface StoryVariable {
	id: string;
	name: string;
	type: StoryVariableType;
	defaultValue: string | number | boolean;
	/** The map under which the variables page lists it; global without it. */
	mapId?: string;
}

export interface StoryPluginEntry {
	enabled: boolean;
	assetKeys: string[];
}

export interface Story {
	metadata: StoryMetadata;
	gameUI: GameUI;
	storyName: string;
	storyDescription: string;
	thumbnails: unknown[];
	characters: Character[];
	animations: AnimationAsset[];
	images?: ImageAsset[];
	audio?: AudioAsset[];
	variables: StoryVariable[];
	maps: StoryMap[];
	player: PlayerDefinition;
	gameConfig: GameConfig;
	terrainTilesets?: TilesetAsset[];
	terrains?: AutotileAsset[];
	mapObjects?: MapObjectDefinition[];
	plugins?: StoryPluginEntry[];
}

/** Deep copy for records made from templates, so no two records share nested objects. */
export function deepCopy<T>(value: T): T {
	return structuredClone(value);
}

function deepFreeze<T>(value: T): T {
	if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
		Object.freeze(value);
		for (const inner of Object.values(value)) deepFreeze(inner);
	}
	return value;
}

/** Frame values that fill in whatever a frame configuration lacks. Frozen. */
export const defaultFrameConfig: AnimationFrameConfig = deepFreeze({
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 4,
	margin: 0,
	spacing: 0
});

/** A fresh plain background: black with a white border. */
export function createLayoutBackground(): PlainLayoutBackground {
	return {
		type: 'plain',
		backgroundColor: '#000000',
		borderColor: '#FFFFFF',
		borderWidth: 2,
		borderRadius: 6
	};
}

function createTextStyles(changes: Partial<LayoutTextStyles> = {}): LayoutTextStyles {
	return {
		fontFamily: 'sans-serif',
		fontSize: 46,
		fontWeight: 400,
		color: '#FFFFFF',
		textAlign: 'left',
		...changes
	};
}

export function createDialogueLayout(id: string, name = 'Dialogue Layout'): DialogueLayout {
	return {
		id,
		key: toKey(name),
		name,
		bottomGap: 20,
		textBox: { width: 80, background: createLayoutBackground(), textStyles: createTextStyles() },
		portrait: { enabled: false, style: 'box', side: 'left', vertical: 'above' },
		nameBox: {
			enabled: true,
			position: 'left',
			textStyles: createTextStyles({ fontSize: 36, fontWeight: 500 }),
			background: createLayoutBackground()
		},
		preview: {
			sampleText:
				'Sample text to show how your dialogue UI will look in game. Adjust style and layout options to match your game identity.',
			sampleName: 'Name',
			samplePortraitId: null
		},
		dialogueSoundProfiles: []
	};
}

export function createChoiceLayout(id: string, name = 'Choices Layout'): ChoiceLayout {
	return {
		id,
		name,
		width: 80,
		bottomGap: 20,
		background: createLayoutBackground(),
		textStyles: createTextStyles({ fontWeight: 500 }),
		hoverColor: '#2F2F2F',
		preview: {
			samplePrompt: 'What should we do next?',
			sampleChoices: ['Continue', 'Ask a question', 'Leave'],
			selectedIndex: 0
		}
	};
}

export function createPortrait(id: string, name = 'Dialogue Portrait', key = ''): Portrait {
	return { id, name, key, sourceType: 'static', assetId: null };
}

export function createCollisionBox(): CollisionBox {
	return { x: 0, y: 0, width: 10, height: 10 };
}

export function createDialogueSoundProfile(
	id: string,
	name = 'Dialogue Sound',
	key = ''
): DialogueSoundProfile {
	return {
		id,
		name,
		key,
		audioIds: [],
		characterInterval: 1,
		minPitch: 1,
		maxPitch: 1,
		volume: 1,
		stopPreviousSource: false,
		skipSilentSpaces: true,
		skipSilentNewLines: true,
		silentCharacters: '. , ! ? ; :'
	};
}

export function defaultValueForType(type: StoryVariableType): string | number | boolean {
	if (type === 'number') return 0;
	if (type === 'boolean') return false;
	return '';
}

// Templates of new records. Frozen: copy them deeply (`deepCopy`) before filling them in.

export const newImageTemplate: ImageAsset = deepFreeze({ id: '', name: 'Untitled image', url: '' });

export const newAnimationTemplate: AnimationAsset = deepFreeze({
	id: '',
	name: 'Untitled animation',
	url: '',
	...defaultFrameConfig
});

export const newAudioTemplate: AudioAsset = deepFreeze({ id: '', name: 'Untitled audio', key: '' });

export const newTilesetTemplate: TilesetAsset = deepFreeze({ id: '', name: '', tileSize: 0, src: '' });

export const newAutotileTemplate: AutotileAsset = deepFreeze({
	id: '',
	name: '',
	tileSize: 0,
	terrainSrc: '',
	autoTilesetSrc: '',
	terrainMode: 'wang'
});

function fallbackAnimation(direction: keyof typeof fallbackActorStripUrls): AnimationAsset {
	return {
		id: `actor-fallback-${direction}`,
		name: `fallback ${direction}`,
		url: fallbackActorStripUrls[direction],
		frameWidth: 16,
		frameHeight: 16,
		frameRate: 3,
		margin: 0,
		spacing: 0
	};
}

/** Animations every game loads as if the story held them; never stored in `animations`. Frozen. */
export const fallbackActorAnimations: readonly AnimationAsset[] = deepFreeze([
	fallbackAnimation('idle'),
	fallbackAnimation('right'),
	fallbackAnimation('up'),
	fallbackAnimation('down'),
	fallbackAnimation('left')
]);

/** Whether an animation id names one of the built-in fallback animations. */
export function isBuiltInAnimation(id: unknown): boolean {
	return typeof id === 'string' && fallbackActorAnimations.some((animation) => animation.id === id);
}

/** Animation set made only of the fallback animations. Frozen. */
export const fallbackAnimationSet: Required<AnimationSet> = deepFreeze({
	up: 'actor-fallback-up',
	down: 'actor-fallback-down',
	left: 'actor-fallback-left',
	right: 'actor-fallback-right',
	idleUp: 'actor-fallback-idle',
	idleDown: 'actor-fallback-idle',
	idleLeft: 'actor-fallback-idle',
	idleRight: 'actor-fallback-idle'
});

/** The story of a new project and of the editor before any project is open. Frozen. */
export const defaultStory: Story = deepFreeze({
	metadata: { qmMakerVersion: editorVersion, schemaVersion: latestStorySchemaVersion },
	gameUI: {
		dialogLayouts: [createDialogueLayout('dialogue-layout-1', 'Dialogue layout')],
		defaultDialogLayoutId: 'dialogue-layout-1',
		choiceLayouts: [createChoiceLayout('choice-layout-1', 'Choices layout')],
		defaultChoiceLayoutId: 'choice-layout-1'
	},
	storyName: '',
	storyDescription: '',
	thumbnails: [],
	characters: [],
	animations: [],
	variables: [],
	maps: [deepCopy(defaultMap)],
	player: {
		animationSet: { ...fallbackAnimationSet },
		portraits: [],
		dialogueSoundProfiles: [],
		defaultAnimationConfig: { frameHeight: 16, frameWidth: 16, frameRate: 4, spacing: 0, margin: 0 }
	},
	gameConfig: { width: 1280, height: 960, zoom: 5, mode: 'fit', showSplashScreen: false }
});
