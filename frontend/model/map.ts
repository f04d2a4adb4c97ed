import type { ActionEntry } from './actions';
import { isConditionalAction } from './actions';

/**
 * A painted cell: an autotile id, or a tileset tile id "tileset__<tilesetId>__<column + row * 100000>".
 */
export type TerrainCell = string;

/** Sparse grid: column number -> row number -> cell. Keys are decimal integers and may be negative. */
export type TerrainGrid = Record<string, Record<string, TerrainCell>>;

export interface TerrainLayer {
	id: string;
	name: string;
	terrainGrid: TerrainGrid;
}

export interface MapObjectPlacement {
	id: string;
	mapObjectId: string;
	/** World pixels of the sprite's centre. */
	position: { x: number; y: number };
}

export interface MapCollision {
	inGameId: string;
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface StoryEvent {
	id: string;
	name: string;
	actions: ActionEntry[];
	/** True for the events that belong to the options of a choices action. */
	hidden?: boolean;
}

export interface StoryMap {
	id: string;
	name: string;
	tileSize: number;
	zoom?: number;
	terrainLayers: TerrainLayer[];
	mapObjects: MapObjectPlacement[];
	mapCollisions?: MapCollision[];
	initialActions: ActionEntry[];
	storyEvents: StoryEvent[];
}

export type TilesetTileId = `tileset__${string}__${number}`;

export const tileRowFactor = 100000;
export const tileIdSeparator = '__';

function deepFreeze<T>(value: T): T {
	if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
		Object.freeze(value);
		for (const inner of Object.values(value)) deepFreeze(inner);
	}
	return value;
}

function defaultTerrainLayers(): TerrainLayer[] {
	return [
		{ id: 'default-terrain-layer-1', name: 'Details layer', terrainGrid: {} },
		{ id: 'default-terrain-layer-2', name: 'Ground layer', terrainGrid: {} }
	];
}

/** The one map of a new story. Frozen: copy it deeply before use. */
export const defaultMap: StoryMap = deepFreeze({
	id: 'first-map-rakjdawa',
	name: 'Map 1',
	tileSize: 16,
	terrainLayers: defaultTerrainLayers(),
	mapObjects: [],
	initialActions: [],
	storyEvents: []
});

/** Template of a new map. Frozen: copy it deeply, then set id, name and tile size. */
export const newMapTemplate: StoryMap = deepFreeze({
	id: '',
	name: 'Untitled Map',
	tileSize: 0,
	terrainLayers: defaultTerrainLayers(),
	mapObjects: [],
	initialActions: [],
	storyEvents: []
});

/** Template of a new story event. Frozen: copy it deeply before use. */
export const newStoryEventTemplate: StoryEvent = deepFreeze({ id: '', name: 'Untitled event', actions: [] });

/** Cell value of one tile of a tileset. */
export function makeTilesetTileId(tilesetId: string, x: number, y: number): TilesetTileId {
	if (tilesetId.includes(tileIdSeparator)) throw new Error('Tileset ID cannot contain "__" delimiter');
	return `tileset${tileIdSeparator}${tilesetId}${tileIdSeparator}${x + y * tileRowFactor}` as TilesetTileId;
}

/** Whether a cell value names a tileset tile (anything else non-empty is an autotile id). */
export function isTilesetTileId(value: unknown): value is TilesetTileId {
	if (typeof value !== 'string' || !value.startsWith('tileset')) return false;
	const parts = value.split(tileIdSeparator);
	return parts.length >= 3 && parts[0] === 'tileset';
}

export interface ParsedTilesetTileId {
	tilesetId: string;
	tileNumber: number;
	tileY: number;
	tileX: number;
	/** False when the value was not a tileset tile id or its parts were unusable. */
	valid: boolean;
}

/**
 * Splits a tileset tile id into tileset id and tile column/row. An invalid value is logged and
 * returned as parsed with `valid` false; callers must not draw from such a result.
 */
export function parseTerrainTileId(tileId: string): ParsedTilesetTileId {
	let valid = true;
	if (!isTilesetTileId(tileId)) {
		console.warn('ParseTerrainTileId error: Not a terrain tile');
		valid = false;
	}
	const parts = String(tileId).split(tileIdSeparator);
	const tilesetId = parts.slice(1, -1).join(tileIdSeparator);
	const last = parts.length > 1 ? parts[parts.length - 1] : '';
	const tileNumber = parseInt(last, 10);
	if (tilesetId === '' || Number.isNaN(tileNumber)) {
		console.warn('ParseTerrainTileId error: Invalid tileset ID or tile number');
		valid = false;
	}
	const tileY = Math.floor(tileNumber / tileRowFactor);
	const tileX = tileNumber - tileY * tileRowFactor;
	return { tilesetId, tileNumber, tileY, tileX, valid };
}

function listOf<T>(value: unknown): T[] {
	return Array.isArray(value) ? (value as T[]) : [];
}

/**
 * Every action of a map in one list: the initial actions, then each story event's actions in
 * event order, then the nested actions of the conditionals found so far, most recently found
 * conditional first.
 */
export function flattenActions(map: Partial<StoryMap> | null | undefined): ActionEntry[] {
	if (!map) return [];
	const result: ActionEntry[] = [...listOf<ActionEntry>(map.initialActions)];
	for (const event of listOf<StoryEvent>(map.storyEvents)) {
		if (event) result.push(...listOf<ActionEntry>(event.actions));
	}
	const stack = result.filter(isConditionalAction);
	while (stack.length > 0) {
		const conditional = stack.pop()!;
		for (const nested of conditional.actions) {
			result.push(nested);
			if (isConditionalAction(nested)) stack.push(nested);
		}
	}
	return result;
}
