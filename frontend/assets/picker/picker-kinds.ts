/**
 * The kinds of asset the picker chooses from: how a form's asset type names one, its label and
 * placeholder texts, and the create dialog its footer opens.
 */
import type { CreateDialogKind } from '$assets/create-dialog-seam';

export type PickerKind =
	'audio' | 'animation' | 'npc' | 'sprite' | 'tileset' | 'autotile' | 'map-object' | 'player';

const kindsByName: Readonly<Record<string, PickerKind>> = Object.freeze({
	image: 'sprite',
	sprite: 'sprite',
	audio: 'audio',
	animation: 'animation',
	npc: 'npc',
	tileset: 'tileset',
	autotile: 'autotile',
	player: 'player',
	'map-object': 'map-object',
	'map object': 'map-object'
});

/** "Map_Object" and " map object " are the map-object kind; null for a type that names no kind. */
export function normalizePickerKind(assetType: unknown): PickerKind | null {
	if (typeof assetType !== 'string') return null;
	const name = assetType.trim().toLowerCase().replaceAll('_', '-');
	return Object.hasOwn(kindsByName, name) ? kindsByName[name] : null;
}

const kindLabels: Readonly<Record<PickerKind, string>> = Object.freeze({
	audio: 'Audio',
	animation: 'Animation',
	npc: 'NPC',
	sprite: 'Sprite',
	tileset: 'Tileset',
	autotile: 'Autotile',
	'map-object': 'Map Object',
	player: 'Player'
});

/** The kind's label: "Image" for the type "image", "Sprite" for "sprite", the type itself for others. */
export function pickerKindLabel(assetType: unknown): string {
	const text = typeof assetType === 'string' ? assetType.trim() : '';
	const kind = normalizePickerKind(text);
	if (kind === 'sprite') return text.toLowerCase() === 'image' ? 'Image' : 'Sprite';
	if (kind) return kindLabels[kind];
	return text ? text.charAt(0).toUpperCase() + text.slice(1) : 'Asset';
}

/** The label inside a sentence: "image", "map object", but "NPC" stays as it is written. */
function inSentence(label: string): string {
	return label === label.toUpperCase() ? label : label.toLowerCase();
}

export function defaultPickerPlaceholder(label: string): string {
	return `Select ${inSentence(label)}...`;
}

export function pickerSearchPlaceholder(label: string): string {
	return `Search ${inSentence(label)} assets...`;
}

export function pickerEmptyText(label: string): string {
	return `No ${inSentence(label)} assets found.`;
}

export function pickerCreateText(label: string): string {
	return `+ Create new ${inSentence(label)}`;
}

const createDialogKinds: Readonly<Partial<Record<PickerKind, CreateDialogKind>>> = Object.freeze({
	audio: 'audio',
	animation: 'animation',
	npc: 'npc',
	sprite: 'image',
	tileset: 'tileset',
	autotile: 'autotile',
	'map-object': 'map-object'
});

/** The create dialog a kind's footer opens; null for the player and unknown kinds. */
export function createDialogKindOf(kind: PickerKind | null): CreateDialogKind | null {
	return (kind && createDialogKinds[kind]) ?? null;
}

const parameterPlaceholders: Readonly<Record<string, string>> = Object.freeze({
	image: 'No image selected',
	animation: 'No animation selected',
	audio: 'No audio selected',
	npc: 'No NPC selected'
});

/** The asset kinds of action parameters, each shown as the picker of that kind. */
export const assetParameterKinds = Object.freeze(Object.keys(parameterPlaceholders));

/** What an action's asset field shows while nothing is chosen. */
export function parameterPickerPlaceholder(kind: string): string | undefined {
	return Object.hasOwn(parameterPlaceholders, kind) ? parameterPlaceholders[kind] : undefined;
}
