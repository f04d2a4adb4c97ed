/**
 * What a story read from a file must be before anything uses it.
 *
 * `checkStoryNesting` refuses a story nested deeper than the limits (the walks of the editor and
 * the game, and the saved text, grow with the depth). `repairStory` makes every top-level field
 * and every record list usable: a value of the wrong type becomes its default, a record that is
 * not an object is dropped, an id used twice in its list gets a fresh one for the later record,
 * and the sizes and zooms are brought into their ranges. Each repair is reported as one line.
 * Keys that are not checked here stay as they are.
 */
import { isConditionalAction } from './actions';
import { generateId } from './ids';
import {
	gameSizeLimits,
	maxConditionalNesting,
	maxStoryDataDepth,
	shownLabel,
	tileSizeLimits,
	zoomLimits
} from './limits';
import { defaultMap } from './map';
import { deepCopy, defaultStory, fallbackAnimationSet, type Story } from './story';

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A name from the file, quoted and cut for a message. */
function quoted(value: unknown, fallback: string): string {
	return typeof value === 'string' && value.trim() ? `"${shownLabel(value, 60)}"` : fallback;
}

// --- nesting --------------------------------------------------------------------------------------

/** A story whose data is nested deeper than the limits; the message names where. */
export class StoryTooDeepError extends Error {
	constructor(message: string) {
		super(message);
		this.name = 'StoryTooDeepError';
	}
}

function mapLabel(map: Loose): string {
	return `map ${quoted(map.name, quoted(map.id, '(unnamed)'))}`;
}

/**
 * Throws `StoryTooDeepError` when an action list nests conditionals deeper than
 * `maxConditionalNesting` (naming the event), or when any value of the story lies deeper than
 * `maxStoryDataDepth` lists and objects. Walks with a stack of its own, so any depth is safe.
 */
export function checkStoryNesting(story: unknown): void {
	if (!isRecord(story)) return;
	const maps = Array.isArray(story.maps) ? story.maps : [];
	for (const map of maps) {
		if (!isRecord(map)) continue;
		const lists: [unknown, string][] = [[map.initialActions, `The start actions of ${mapLabel(map)} nest`]];
		if (Array.isArray(map.storyEvents)) {
			for (const event of map.storyEvents) {
				if (isRecord(event))
					lists.push([
						event.actions,
						`The event ${quoted(event.name, quoted(event.id, '(unnamed)'))} on ${mapLabel(map)} nests`
					]);
			}
		}
		for (const [list, place] of lists) {
			const stack: [unknown[], number][] = Array.isArray(list) ? [[list, 0]] : [];
			while (stack.length > 0) {
				const [entries, level] = stack.pop()!;
				for (const entry of entries) {
					if (!isConditionalAction(entry)) continue;
					if (level + 1 > maxConditionalNesting)
						throw new StoryTooDeepError(
							`${place} conditionals more than ${maxConditionalNesting} levels deep.`
						);
					stack.push([entry.actions, level + 1]);
				}
			}
		}
	}
	const stack: [object, number, string][] = [];
	for (const key of Object.keys(story)) {
		const value = story[key];
		if (typeof value === 'object' && value !== null) stack.push([value, 1, key]);
	}
	while (stack.length > 0) {
		const [value, depth, key] = stack.pop()!;
		if (depth > maxStoryDataDepth)
			throw new StoryTooDeepError(
				`The story's "${shownLabel(key, 40)}" holds data nested more than ${maxStoryDataDepth} levels deep.`
			);
		const inner = Array.isArray(value) ? value : Object.values(value);
		for (const item of inner) {
			if (typeof item === 'object' && item !== null) stack.push([item, depth + 1, key]);
		}
	}
}

// --- repairs --------------------------------------------------------------------------------------

export interface StoryRepair {
	story: Story;
	/** One line per repair, in the order they were made; empty when the story was sound. */
	repairs: string[];
}

class Repairs {
	readonly lines: string[] = [];
	note(line: string): void {
		this.lines.push(line);
	}
}

function describe(value: unknown): string {
	if (value === null) return 'null';
	if (Array.isArray(value)) return 'a list';
	if (typeof value === 'object') return 'an object';
	if (typeof value === 'string') return 'text';
	return `a ${typeof value}`;
}

/**
 * The list under a key. A value of another kind is replaced by `fallback()` with a repair noted;
 * an absent key stays absent (readers take it as empty) unless `fill`, which puts in `fallback()`
 * without a note.
 */
function listAt(
	record: Loose,
	key: string,
	where: string,
	repairs: Repairs,
	fallback: () => unknown[],
	fill = false
): unknown[] | undefined {
	const value = record[key];
	if (Array.isArray(value)) return value;
	if (value === undefined && !fill) return undefined;
	if (value !== undefined) repairs.note(`${where}"${key}" was ${describe(value)}, not a list; it was reset.`);
	const list = fallback();
	record[key] = list;
	return list;
}

/** The record under a key; a value of another kind becomes `fallback()`, an absent key stays absent. */
function recordAt(
	record: Loose,
	key: string,
	where: string,
	repairs: Repairs,
	fallback: () => Loose
): Loose | undefined {
	const value = record[key];
	if (isRecord(value)) return value;
	if (value === undefined) return undefined;
	repairs.note(`${where}"${key}" was ${describe(value)}, not an object; it was reset.`);
	const made = fallback();
	record[key] = made;
	return made;
}

/** Text under a key: numbers and true/false become their text; another kind becomes `fallback`. */
function textAt(record: Loose, key: string, where: string, repairs: Repairs, fallback = ''): void {
	const value = record[key];
	if (typeof value === 'string' || value === undefined) return;
	if (typeof value === 'number' || typeof value === 'boolean') {
		record[key] = String(value);
		return;
	}
	repairs.note(`${where}"${key}" was ${describe(value)}, not text; it was reset.`);
	record[key] = fallback;
}

/** Keeps the records (objects) of a list, in place; reports how many other entries were dropped. */
function keepRecords(list: unknown[], what: string, repairs: Repairs): Loose[] {
	let kept = 0;
	for (const entry of list) if (isRecord(entry)) list[kept++] = entry;
	const dropped = list.length - kept;
	if (dropped > 0) {
		list.length = kept;
		repairs.note(
			`${dropped} ${what} ${dropped === 1 ? 'was' : 'were'} not a record and ${dropped === 1 ? 'was' : 'were'} dropped.`
		);
	}
	return list as Loose[];
}

/**
 * Gives every record of a list an id of its own under `key`: a missing, empty or non-text id, and
 * an id already used by an earlier record, are replaced by a fresh one.
 */
function uniqueIds(
	records: Loose[],
	what: string,
	repairs: Repairs,
	key = 'id',
	used = new Set<string>()
): Set<string> {
	for (const record of records) {
		const id = record[key];
		if (typeof id === 'string' && id !== '' && !used.has(id)) {
			used.add(id);
			continue;
		}
		const fresh = generateId('', used);
		used.add(fresh);
		record[key] = fresh;
		repairs.note(
			typeof id === 'string' && id !== ''
				? `Two ${what} had the id "${shownLabel(id, 40)}"; the later one now has the id "${fresh}".`
				: `A ${what.replace(/s$/, '')} had no usable id; it now has the id "${fresh}".`
		);
	}
	return used;
}

function clampNumber(
	record: Loose,
	key: string,
	limits: { min: number; max: number },
	fallback: number,
	label: string,
	repairs: Repairs,
	keepZero = false
): void {
	const value = record[key];
	if (value === undefined) return;
	if (typeof value !== 'number' || Number.isNaN(value)) {
		record[key] = fallback;
		repairs.note(`${label} was ${describe(value)}, not a number; it is now ${fallback}.`);
		return;
	}
	if (keepZero && value === 0) return;
	const clamped = Math.min(limits.max, Math.max(limits.min, value));
	if (clamped !== value) {
		record[key] = clamped;
		repairs.note(`${label} ${shownLabel(String(value), 24)} was out of range; it is now ${clamped}.`);
	}
}

/**
 * Every action of the lists, nested ones included, in the order they are written (a conditional's
 * actions right after it), walked with a stack of its own.
 */
function repairActionLists(lists: unknown[][], where: string, repairs: Repairs): void {
	const records: Loose[] = [];
	const stack: [Loose[], number][] = lists
		.map((list): [Loose[], number] => [keepRecords(list, `actions of ${where}`, repairs), 0])
		.reverse();
	while (stack.length > 0) {
		const frame = stack[stack.length - 1];
		const [list, index] = frame;
		if (index >= list.length) {
			stack.pop();
			continue;
		}
		frame[1] = index + 1;
		const entry = list[index];
		records.push(entry);
		if (entry.isConditional !== true) continue;
		if (!Array.isArray(entry.actions)) {
			repairs.note(`A conditional of ${where} had no list of actions; it now has an empty one.`);
			entry.actions = [];
		}
		stack.push([keepRecords(entry.actions as unknown[], `actions of ${where}`, repairs), 0]);
	}
	uniqueIds(records, `actions of ${where}`, repairs);
}

function repairMap(map: Loose, repairs: Repairs): void {
	const where = mapLabel(map);
	textAt(map, 'name', `The ${where}: `, repairs, 'Untitled map');
	// Every grid needs a cell size: a map without one gets the size of a new map.
	if (map.tileSize === undefined) map.tileSize = defaultMap.tileSize;
	clampNumber(map, 'tileSize', tileSizeLimits, defaultMap.tileSize, `The tile size of ${where}`, repairs);
	clampNumber(map, 'zoom', zoomLimits, 0, `The zoom of ${where}`, repairs, true);

	// A map's lists: an absent one is put in empty (readers take it as empty anyway).
	const list = (record: Loose, key: string, label: string) =>
		listAt(record, key, label, repairs, () => [], true)!;
	const layers = keepRecords(
		list(map, 'terrainLayers', `The ${where}: `),
		`terrain layers of ${where}`,
		repairs
	);
	uniqueIds(layers, `terrain layers of ${where}`, repairs);
	for (const layer of layers) {
		if (recordAt(layer, 'terrainGrid', `A layer of ${where}: `, repairs, () => ({})) === undefined)
			layer.terrainGrid = {};
		textAt(layer, 'name', `A layer of ${where}: `, repairs);
	}
	const placements = keepRecords(
		list(map, 'mapObjects', `The ${where}: `),
		`placed objects of ${where}`,
		repairs
	);
	uniqueIds(placements, `placed objects of ${where}`, repairs);
	const collisions = listAt(map, 'mapCollisions', `The ${where}: `, repairs, () => []);
	if (collisions)
		uniqueIds(
			keepRecords(collisions, `collisions of ${where}`, repairs),
			`collisions of ${where}`,
			repairs,
			'inGameId'
		);

	const lists: unknown[][] = [list(map, 'initialActions', `The ${where}: `)];
	const events = keepRecords(list(map, 'storyEvents', `The ${where}: `), `events of ${where}`, repairs);
	uniqueIds(events, `events of ${where}`, repairs);
	for (const event of events) {
		textAt(event, 'name', `An event of ${where}: `, repairs, 'Untitled event');
		lists.push(list(event, 'actions', `The event ${quoted(event.name, '')} of ${where}: `));
	}
	repairActionLists(lists, where, repairs);
}

function repairActor(actor: Loose, where: string, repairs: Repairs): void {
	for (const key of ['portraits', 'dialogueSoundProfiles']) {
		const list = listAt(actor, key, `${where}: `, repairs, () => []);
		if (list) uniqueIds(keepRecords(list, `${key} of ${where}`, repairs), `${key} of ${where}`, repairs);
	}
	recordAt(actor, 'animationSet', `${where}: `, repairs, () => ({ ...fallbackAnimationSet }));
	listAt(actor, 'animations', `${where}: `, repairs, () => []);
}

/** Record lists of the top level whose ids must be unique. */
const recordLists = [
	'characters',
	'animations',
	'images',
	'audio',
	'variables',
	'terrainTilesets',
	'terrains',
	'mapObjects'
] as const;

/**
 * Makes a story read from a file usable by the editor and the game (see the module comment).
 * Changes the story in place and answers it with the repairs made. What is absent stays absent
 * (readers take an absent list as empty and an absent record as not set), except inside maps,
 * where absent lists are put in empty and a missing tile size becomes that of a new map.
 */
export function repairStory(input: unknown): StoryRepair {
	const repairs = new Repairs();
	const story: Loose = isRecord(input)
		? input
		: (repairs.note('The story was not an object; it was reset.'),
			deepCopy(defaultStory) as unknown as Loose);
	const defaults = defaultStory as unknown as Loose;
	const defaultOf =
		<T>(key: string) =>
		() =>
			deepCopy(defaults[key]) as T;

	const metadata = recordAt(story, 'metadata', '', repairs, defaultOf<Loose>('metadata'));
	if (metadata) {
		if (metadata.storyId !== undefined && typeof metadata.storyId !== 'string') {
			repairs.note(`"metadata.storyId" was ${describe(metadata.storyId)}, not text; it was removed.`);
			delete metadata.storyId;
		}
		const credits = listAt(metadata, 'attributionList', '"metadata": ', repairs, () => []);
		if (credits) keepRecords(credits, 'credits', repairs);
	}

	textAt(story, 'storyName', '', repairs);
	textAt(story, 'storyDescription', '', repairs);
	listAt(story, 'thumbnails', '', repairs, () => []);
	listAt(story, 'plugins', '', repairs, () => []);
	for (const key of recordLists) {
		const list = listAt(story, key, '', repairs, () => []);
		if (list) uniqueIds(keepRecords(list, `entries of "${key}"`, repairs), `entries of "${key}"`, repairs);
	}
	for (const key of ['terrainTilesets', 'terrains'] as const) {
		for (const tiles of (story[key] as Loose[] | undefined) ?? [])
			clampNumber(
				tiles,
				'tileSize',
				tileSizeLimits,
				16,
				`The tile size of ${quoted(tiles.name, 'a tileset')}`,
				repairs
			);
	}
	for (const character of (story.characters as Loose[] | undefined) ?? [])
		repairActor(character, `The character ${quoted(character.name, '')}`, repairs);

	const gameUI = recordAt(story, 'gameUI', '', repairs, defaultOf<Loose>('gameUI'));
	for (const [listKey, idKey] of [
		['dialogLayouts', 'defaultDialogLayoutId'],
		['choiceLayouts', 'defaultChoiceLayoutId']
	] as const) {
		if (!gameUI) break;
		const fallback = () => deepCopy(defaultStory.gameUI[listKey]) as unknown[];
		const list = listAt(gameUI, listKey, '"gameUI": ', repairs, fallback);
		const layouts = list ? keepRecords(list, `layouts in "${listKey}"`, repairs) : [];
		uniqueIds(layouts, `layouts in "${listKey}"`, repairs);
		if (gameUI[idKey] !== undefined && typeof gameUI[idKey] !== 'string') {
			repairs.note(`"gameUI.${idKey}" was ${describe(gameUI[idKey])}, not text; it was reset.`);
			gameUI[idKey] = typeof layouts[0]?.id === 'string' ? layouts[0].id : '';
		}
		if (listKey !== 'dialogLayouts') continue;
		for (const layout of layouts) {
			const profiles = listAt(layout, 'dialogueSoundProfiles', 'A dialogue layout: ', repairs, () => []);
			if (profiles)
				uniqueIds(
					keepRecords(profiles, 'sound profiles of a layout', repairs),
					'sound profiles of a layout',
					repairs
				);
		}
	}

	const player = recordAt(story, 'player', '', repairs, defaultOf<Loose>('player'));
	if (player) {
		repairActor(player, 'The player', repairs);
		if (player.startingMap !== undefined && typeof player.startingMap !== 'string') {
			repairs.note(`"player.startingMap" was ${describe(player.startingMap)}, not text; it was removed.`);
			delete player.startingMap;
		}
		if (player.collisionBox !== undefined && !isRecord(player.collisionBox)) {
			repairs.note(
				`"player.collisionBox" was ${describe(player.collisionBox)}, not an object; it was removed.`
			);
			delete player.collisionBox;
		}
	}

	const config = recordAt(story, 'gameConfig', '', repairs, defaultOf<Loose>('gameConfig'));
	if (config) {
		const configDefaults = defaultStory.gameConfig;
		clampNumber(config, 'width', gameSizeLimits, configDefaults.width, 'The game width', repairs);
		clampNumber(config, 'height', gameSizeLimits, configDefaults.height, 'The game height', repairs);
		clampNumber(config, 'zoom', zoomLimits, configDefaults.zoom, 'The game zoom', repairs);
		textAt(config, 'mode', '"gameConfig": ', repairs, configDefaults.mode);
		if (config.showSplashScreen !== undefined && typeof config.showSplashScreen !== 'boolean') {
			repairs.note(
				`"gameConfig.showSplashScreen" was ${describe(config.showSplashScreen)}, not true or false; it is now false.`
			);
			config.showSplashScreen = false;
		}
	}

	const mapsWereList = Array.isArray(story.maps);
	const mapList = listAt(story, 'maps', '', repairs, defaultOf<unknown[]>('maps'));
	const maps = mapList ? keepRecords(mapList, 'maps', repairs) : [];
	if (mapsWereList) uniqueIds(maps, 'maps', repairs);
	for (const map of maps) repairMap(map, repairs);

	for (const line of repairs.lines) console.warn('[story]', line);
	return { story: story as unknown as Story, repairs: repairs.lines };
}
