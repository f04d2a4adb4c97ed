/**
 * The rows of the asset picker: the story's records of a kind with their previews, which of them
 * are offered, the search over names, owners and packs, and what a stored id names.
 */
import { fallbackActorAnimations, type Story } from '$model';
import {
	autotilePreview,
	characterPreview,
	toPreviewAnimation,
	type AssetPreview
} from '$assets/previews/asset-preview';
import type { PickerKind } from './picker-kinds';

export interface PickerPackInfo {
	packName?: string;
	author?: string;
}

export interface PickerOption {
	id: string;
	name: string;
	hidden: boolean;
	preview: AssetPreview;
	/** The pack the record came from. */
	metadata: PickerPackInfo;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const referenceOf = (value: unknown): string | null => (typeof value === 'string' && value ? value : null);

function recordsOf(holder: unknown, key: string): Record<string, unknown>[] {
	const list = isRecord(holder) ? holder[key] : undefined;
	return Array.isArray(list)
		? list.filter((record) => isRecord(record) && typeof record.id === 'string')
		: [];
}

function packInfoOf(record: Record<string, unknown>): PickerPackInfo {
	const metadata = record.metadata;
	if (!isRecord(metadata)) return {};
	const info: PickerPackInfo = {};
	if (typeof metadata.packName === 'string') info.packName = metadata.packName;
	if (typeof metadata.author === 'string') info.author = metadata.author;
	return info;
}

interface KindSource {
	key: string;
	untitled: string;
	hideable: boolean;
	preview: (record: Record<string, unknown>, story: Story) => AssetPreview;
}

const sources: Readonly<Record<Exclude<PickerKind, 'player'>, KindSource>> = {
	audio: {
		key: 'audio',
		untitled: 'Untitled audio',
		hideable: true,
		preview: (record) => ({ type: 'audio', audioKey: referenceOf(record.key), icon: 'graphic_eq' })
	},
	animation: {
		key: 'animations',
		untitled: 'Untitled animation',
		hideable: true,
		preview: (record) => ({ type: 'animation', animation: toPreviewAnimation(record), icon: 'animation' })
	},
	npc: {
		key: 'characters',
		untitled: 'Untitled NPC',
		hideable: false,
		preview: (record, story) => characterPreview(record, story.animations)
	},
	sprite: {
		key: 'images',
		untitled: 'Untitled image',
		hideable: true,
		preview: (record) => ({ type: 'image', src: referenceOf(record.url), icon: 'image' })
	},
	tileset: {
		key: 'terrainTilesets',
		untitled: 'Untitled tileset',
		hideable: false,
		preview: (record) => ({ type: 'image', src: referenceOf(record.src), icon: 'grid_view' })
	},
	autotile: {
		key: 'terrains',
		untitled: 'Untitled autotile',
		hideable: false,
		preview: (record) => autotilePreview(record)
	},
	'map-object': {
		key: 'mapObjects',
		untitled: 'Untitled map object',
		hideable: false,
		// The whole strip of an animated object: a row is a picture of the object, not a player.
		preview: (record) => ({ type: 'image', src: referenceOf(record.src), icon: 'deployed_code' })
	}
};

/** Every record of the kind as a row, hidden ones included, in story order. */
export function allPickerOptions(kind: PickerKind | null, story: Story | null | undefined): PickerOption[] {
	if (!kind || !isRecord(story)) return [];
	if (kind === 'player') {
		if (!isRecord(story.player)) return [];
		return [
			{
				id: 'player',
				name: 'Player',
				hidden: false,
				preview: characterPreview(story.player, story.animations),
				metadata: {}
			}
		];
	}
	const source = sources[kind];
	return recordsOf(story, source.key).map((record) => ({
		id: record.id as string,
		name: typeof record.name === 'string' && record.name ? record.name : source.untitled,
		hidden: source.hideable && record.hidden === true,
		preview: source.preview(record, story),
		metadata: packInfoOf(record)
	}));
}

/** The rows offered: hidden ones only when asked for, and only the given ids when there is a list. */
export function offeredOptions(
	options: readonly PickerOption[],
	{ includeHidden = false, filterIds }: { includeHidden?: boolean; filterIds?: readonly string[] | null } = {}
): PickerOption[] {
	const allowed = filterIds ? new Set(filterIds) : null;
	return options.filter(
		(option) => (includeHidden || !option.hidden) && (!allowed || allowed.has(option.id))
	);
}

/**
 * For the animation kind: each animation's owners, the lower-case names of the characters that
 * list it and "player" for the player's.
 */
export function animationOwners(story: Story | null | undefined): Map<string, string[]> {
	const owners = new Map<string, string[]>();
	const add = (ids: unknown, owner: string) => {
		if (!Array.isArray(ids)) return;
		for (const id of new Set(ids)) {
			if (typeof id !== 'string' || !id) continue;
			const list = owners.get(id) ?? [];
			if (!list.includes(owner)) list.push(owner);
			owners.set(id, list);
		}
	};
	for (const character of recordsOf(story, 'characters')) {
		if (typeof character.name === 'string' && character.name)
			add(character.animations, character.name.toLowerCase());
	}
	if (isRecord(story) && isRecord(story.player)) add(story.player.animations, 'player');
	return owners;
}

/**
 * The search over a list of rows: each row's name, owners, pack name and pack author lower-cased
 * once. A query that extends the last one searches only the rows the last one kept, so typing
 * into a long list costs little after its first letter.
 */
export class PickerSearch {
	private readonly texts: string[][];
	private last: { query: string; kept: number[] } | null = null;

	constructor(
		readonly options: readonly PickerOption[],
		owners?: ReadonlyMap<string, readonly string[]>
	) {
		this.texts = options.map((option) =>
			[option.name, ...(owners?.get(option.id) ?? []), option.metadata.packName, option.metadata.author]
				.filter((text): text is string => typeof text === 'string' && text !== '')
				.map((text) => text.toLowerCase())
		);
	}

	/** The rows that the trimmed, lower-cased search text occurs in, in list order. */
	filter(searchText: string): readonly PickerOption[] {
		const query = searchText.trim().toLowerCase();
		if (!query) return this.options;
		const from =
			this.last && query.startsWith(this.last.query) ? this.last.kept : this.options.map((_, index) => index);
		const kept = from.filter((index) => this.texts[index].some((text) => text.includes(query)));
		this.last = { query, kept };
		return kept.map((index) => this.options[index]);
	}
}

/** The rows whose name, owner, pack name or pack author contains the trimmed, lower-cased query. */
export function searchOptions(
	options: readonly PickerOption[],
	searchText: string,
	owners?: ReadonlyMap<string, readonly string[]>
): readonly PickerOption[] {
	return new PickerSearch(options, owners).filter(searchText);
}

/**
 * What the stored value names: nothing, an offered row, a record of the kind that is not offered
 * (hidden, or outside the list), one of the built-in animations every game has, or no record at
 * all.
 */
export type PickerSelection =
	| { state: 'empty' }
	| { state: 'offered'; option: PickerOption }
	| { state: 'unlisted'; option: PickerOption }
	| { state: 'builtIn'; option: PickerOption }
	| { state: 'missing'; id: string };

/**
 * The records of the kind that are not in the story but every game draws: for animations, the
 * built-in figure a new story's characters move with. Never offered in the list.
 */
export function builtInPickerOptions(kind: PickerKind | null): PickerOption[] {
	if (kind !== 'animation') return [];
	return fallbackActorAnimations.map((animation) => ({
		id: animation.id,
		name: animation.name,
		hidden: false,
		preview: { type: 'animation', animation: toPreviewAnimation(animation), icon: 'animation' },
		metadata: {}
	}));
}

export function pickerSelection(
	value: string | null | undefined,
	offered: readonly PickerOption[],
	all: readonly PickerOption[],
	builtIns: readonly PickerOption[] = []
): PickerSelection {
	if (typeof value !== 'string' || !value) return { state: 'empty' };
	const listed = offered.find((option) => option.id === value);
	if (listed) return { state: 'offered', option: listed };
	const known = all.find((option) => option.id === value);
	if (known) return { state: 'unlisted', option: known };
	const builtIn = builtIns.find((option) => option.id === value);
	return builtIn ? { state: 'builtIn', option: builtIn } : { state: 'missing', id: value };
}
