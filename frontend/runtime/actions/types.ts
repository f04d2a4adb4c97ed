/**
 * The action model: what an action type is (its definition), what its parameters are, and what
 * the definition's hooks receive. The stored shapes (`Action`, `ConditionalAction`,
 * `VariableValue`) belong to the story model and are re-exported here.
 */
import type { Action, ActionEntry, Comparison, ConditionalAction, VariableValue } from '$model';
import type { MapScene } from '../map-scene';
import type { PlayerActor } from '../scene-seams';
import type { StoryGame } from '../story-game';

export type { Action, ActionEntry, Comparison, ConditionalAction, VariableValue };

/** The kinds of action parameters; the string is what a `ParameterDefinition`'s `type` holds. */
export const ParameterType = {
	String: 'string',
	Number: 'number',
	Boolean: 'boolean',
	StringEnum: 'string-enum',
	MapPosition: 'map-position',
	MapRectangleArea: 'map-rectangle-area',
	Path: 'path',
	Image: 'image',
	NpcAnimationPicker: 'npc-animation-picker',
	NpcAnimationSetPicker: 'npc-animation-set-picker',
	PlayerAnimationPicker: 'player-animation-picker',
	Audio: 'audio',
	Npc: 'npc',
	InMapNpc: 'in-map-npc',
	InMapImage: 'in-map-image',
	InMapNpcArea: 'in-map-npc-area',
	StoryEventId: 'story-event-id',
	InMapStoryEvent: 'in-map-story-event',
	Choices: 'choices',
	DialogueSource: 'dialogue-source',
	MapAndPosition: 'map-and-position',
	SetImageProperties: 'set-image-properties',
	Variable: 'variable',
	VariableValue: 'variable-value'
} as const;

export type ParameterType = (typeof ParameterType)[keyof typeof ParameterType];

/** Kinds accepted only in plug-in parameter definitions (the form and the plug-ins page know them). */
export const pluginOnlyParameterKinds = ['position', 'map-circle-area', 'animation'] as const;

export type PluginOnlyParameterKind = (typeof pluginOnlyParameterKinds)[number];

/** Every kind a parameter definition may name (built-ins use `ParameterType` only). */
export type ParameterKind = ParameterType | PluginOnlyParameterKind;

/** One option of a "string-enum" parameter. */
export interface ParameterOption {
	label: string;
	value: string;
	/** Shown but not choosable. */
	disabled?: boolean;
}

/** One parameter of an action type: how the editor shows it and what a new action holds. */
export interface ParameterDefinition {
	label: string;
	description?: string;
	type: ParameterKind;
	/** Given to a new action, deep-copied per action. */
	defaultValue: unknown;
	ui?: 'dropdown' | 'radio' | 'checkbox' | 'textarea';
	options?: ParameterOption[];
	/** The first parameter with this flag whose value gives preview text labels the action's row. */
	previewInActionsList?: boolean;
	/** The label sits above the field instead of beside it. */
	columnDisplay?: boolean;
	/** Never shown in the form (ids filled by `onAdd`). */
	hidden?: boolean;
	min?: number;
	max?: number;
	step?: number;
	/** For "number": only a number above 0 is meant; a cleared field stores the default. */
	positive?: boolean;
	/** For "in-map-npc": also offer the player. */
	showPlayerOption?: boolean;
	/** For "variable-value": the sibling parameter naming the variable whose type the input follows. */
	variableParamKey?: string;
	// Honoured by the parameter form for plug-in definitions.
	json?: boolean;
	rows?: number;
	maxLength?: number;
	nullable?: boolean;
	showPreview?: boolean;
	setPositionBtnLabel?: string;
	setPathBtnLabel?: string;
}

/** The picker's categories, in the order it shows them. */
export const actionCategories = ['UI', 'Player', 'NPC', 'Music & sound', 'Camera', 'Control flow'] as const;

export type ActionCategory = (typeof actionCategories)[number];

/** What an action passes to `endAction`: nothing or {} to go on, `stopEvent` to stop the event. */
export interface ActionResult {
	stopEvent?: boolean;
}

export type EndAction = (result?: ActionResult | void) => void;

/** What an action's `execute` receives. */
export interface ActionContext {
	/** The running game. */
	game: StoryGame;
	/** The map scene whose runner plays the list. */
	scene: MapScene;
	/** That scene's player sprite. */
	player: PlayerActor;
	/** Ends the action; the first call counts, later ones do nothing. */
	endAction: EndAction;
}

/** The Add event actions the editor knows of on the active map, and a way to add an event. */
export interface MapStoryEventsAccess {
	add(mapId: string, options?: { hidden?: boolean }): string | null;
	addStoryEventActions(): Action[];
}

/** What the editor gives `onAdd` when it adds (or pastes a copy of) an action. */
export interface ActionAddContext {
	/** The new action, already holding its id and defaults. */
	action: Action;
	/** A fresh record id not among `usedIds` (the prefix has no effect on the result). */
	makeId(prefix: string, usedIds: Iterable<string>): string;
	mapStoryEvents: MapStoryEventsAccess;
	activeMapId: string | null;
	/** Ids already given out by the map's Spawn NPC actions. */
	inGameCharacterIds: string[];
	/** Ids already given out by the map's Show Image actions. */
	inGameImageIds: string[];
}

/**
 * Whether the editor shows a parameter, given the action's values (missing ones replaced by their
 * defaults). Built-ins carry the rule in words under `when`.
 */
export type VisibilityPredicate = ((values: Record<string, unknown>) => boolean) & { readonly when?: string };

/** Parameter key to its visibility predicate; parameters without one are always shown. */
export type ParameterVisibility = Record<string, VisibilityPredicate>;

/** One action type: its texts, category, parameters and how it is played. */
export interface ActionDefinition {
	type: string;
	name: string;
	description: string;
	meta: { category: ActionCategory };
	/** Ordered: the form order and the order in which row previews are looked for. */
	parameterDefs: Record<string, ParameterDefinition>;
	parameterVisibility?: ParameterVisibility;
	/** Writes fresh instance ids into the context's action. */
	onAdd?(context: ActionAddContext): void;
	/** Plays one action; it ends only by calling `context.endAction`. */
	execute(action: Action, context: ActionContext): unknown;
}

/** A new conditional is a deep copy of this (frozen) template. */
export const newConditionalTemplate: Readonly<ConditionalAction> = Object.freeze({
	isConditional: true as const,
	id: '',
	variableId: '',
	comparison: '=' as const,
	// The stored key is spelled so; stories rely on it.
	eqaulsTo: Object.freeze({ type: 'constant' as const, value: '' }),
	actions: Object.freeze([]) as unknown as ActionEntry[]
});

/** A fresh conditional block. */
export function newConditional(): ConditionalAction {
	return structuredClone(newConditionalTemplate) as ConditionalAction;
}
