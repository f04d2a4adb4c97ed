/** The records the plain asset picker offers for a kind, and the create dialog kind and label of each. */
import type { Story } from '$model';
import type { CreateDialogKind } from '../create-dialog-seam';

interface PlainKind {
	list: (story: Story) => unknown;
	label: string;
	create: CreateDialogKind | null;
}

const kinds: Record<string, PlainKind> = {
	animation: { list: (story) => story.animations, label: 'Animation', create: 'animation' },
	image: { list: (story) => story.images, label: 'Image', create: 'image' },
	sprite: { list: (story) => story.images, label: 'Sprite', create: 'image' },
	audio: { list: (story) => story.audio, label: 'Audio', create: 'audio' },
	npc: { list: (story) => story.characters, label: 'NPC', create: 'npc' },
	tileset: { list: (story) => story.terrainTilesets, label: 'Tileset', create: 'tileset' },
	autotile: { list: (story) => story.terrains, label: 'Autotile', create: 'autotile' },
	'map-object': { list: (story) => story.mapObjects, label: 'Map Object', create: 'map-object' },
	player: {
		list: (story) => (story.player ? [{ id: 'player', name: 'Player' }] : []),
		label: 'Player',
		create: null
	}
};

export interface PlainOption {
	id: string;
	name: string;
}

/** "Map_Object", " map object " and "map-object" name one kind. */
export function plainKindOf(assetType: string): PlainKind | null {
	const key = String(assetType ?? '')
		.trim()
		.toLowerCase()
		.replace(/[_ ]/g, '-');
	return kinds[key] ?? null;
}

/** The kind's records in story order: hidden ones only when asked for, only `filterIds` when given. */
export function plainOptions(
	story: Story,
	assetType: string,
	options: { includeHidden?: boolean; filterIds?: readonly string[] } = {}
): PlainOption[] {
	const kind = plainKindOf(assetType);
	const list = kind ? kind.list(story) : undefined;
	const allowed = options.filterIds ? new Set(options.filterIds) : null;
	const found: PlainOption[] = [];
	for (const record of Array.isArray(list) ? list : []) {
		const entry = record as { id?: unknown; name?: unknown; hidden?: unknown } | null;
		if (!entry || typeof entry.id !== 'string') continue;
		if (entry.hidden === true && !options.includeHidden) continue;
		if (allowed && !allowed.has(entry.id)) continue;
		found.push({ id: entry.id, name: typeof entry.name === 'string' && entry.name ? entry.name : entry.id });
	}
	return found;
}
