/**
 * Importing a pack's records into the open project: each entry's files are written into the
 * project's `assets/` under new names, its references are pointed at them, the pack's metadata
 * is stamped on, and an NPC brings what it uses from the same pack first. Every check (ids already
 * in the project, files the pack lacks) runs before anything is written or added.
 */
import {
	characters,
	currentStory,
	editStory,
	generateId,
	storyAnimations,
	storyAudio,
	storyMapObjects,
	storyTerrains,
	storyTilesets,
	type AnimationAsset,
	type AudioAsset,
	type AutotileAsset,
	type Character,
	type ImageAsset,
	type MapObjectDefinition,
	type TilesetAsset
} from '$model';
import { ensureList, idsOf, listIn } from '$model/stores/story-store';
import { npcWithFreeKey } from '$assets/create/record-target';
import { isMakerWorkspaceFolder, projectAssetFileName } from '$assets/registry/asset-files';
import { ProjectStorage, type ProjectStorageApi } from '$storage/project-storage';
import type { AssetPackCategory } from './pack-categories';
import { listPackEntries } from './pack-entries';
import type { PackEntry, ParsedAssetPack } from './pack-format';
import {
	importedNpc,
	importedRecord,
	npcDependencies,
	npcOwnedIds,
	packMetadata,
	type NpcImportMaps
} from './pack-import-records';
import { normalizePackPath } from './pack-paths';
import { isReservedAssetId } from './reserved-ids';

/** The order of an import of all entries: what NPCs use comes before them. */
export const importCategoryOrder: readonly AssetPackCategory[] = Object.freeze([
	'animations',
	'images',
	'audio',
	'tilesets',
	'autotiles',
	'map-objects',
	'npcs'
]);

/** The first word of an imported file's name, by category. */
export const categoryFilePrefixes: Readonly<Record<AssetPackCategory, string>> = Object.freeze({
	images: 'image',
	animations: 'animation',
	audio: 'audio',
	tilesets: 'tileset',
	autotiles: 'autotile',
	'map-objects': 'map-object',
	npcs: 'npc'
});

/** The story collection each category is imported into. */
const projectCollections: Readonly<Record<AssetPackCategory, string>> = {
	images: 'images',
	animations: 'animations',
	audio: 'audio',
	tilesets: 'terrainTilesets',
	autotiles: 'terrains',
	'map-objects': 'mapObjects',
	npcs: 'characters'
};

/** The ids now in the project's collection of a category. */
export function getProjectAssetIds(category: AssetPackCategory): string[] {
	return idsOf(listIn(currentStory(), projectCollections[category]));
}

export const packImportMessages = {
	missingFile: (path: string) => `Missing file in pack: ${path}`,
	idTaken: (id: string) => `Asset with ID "${id}" already exists`,
	noProject: 'Import failed: no project is open.'
} as const;

/** One per read pack: what was imported from it, and what is being imported now. */
export interface PackImportContext {
	idMapByCategory: Record<AssetPackCategory, Map<string, string>>;
	/** Every entry of the pack under "<category>:<id>"; a later record with the same key wins. */
	entriesByKey: Map<string, PackEntry>;
	/** Keys of entries whose import is running. */
	inProgress: Set<string>;
}

const importContexts = new WeakMap<ParsedAssetPack, PackImportContext>();

/** File names in each project's assets folder, as far as this context knows them. */
const namesInUse = new WeakMap<PackImportContext, Map<string, Promise<Set<string>>>>();

const entryKey = (category: AssetPackCategory, id: string) => `${category}:${id}`;

/** The pack's context, made on first use; it lives as long as the pack object. */
export function getImportContext(pack: ParsedAssetPack): PackImportContext {
	let context = importContexts.get(pack);
	if (!context) {
		const entries = listPackEntries(pack.manifest);
		context = {
			idMapByCategory: Object.fromEntries(
				importCategoryOrder.map((category) => [category, new Map()])
			) as Record<AssetPackCategory, Map<string, string>>,
			entriesByKey: new Map(entries.map((entry) => [entryKey(entry.category, entry.id), entry])),
			inProgress: new Set()
		};
		importContexts.set(pack, context);
	}
	return context;
}

/** What the import needs of the storage facade. */
export type PackImportStorage = Pick<ProjectStorageApi, 'writeAsset' | 'listAssets'>;

let storage: PackImportStorage = ProjectStorage;

/** Replaces the storage facade (tests, benchmarks); the result puts it back. */
export function setPackImportStorage(replacement: PackImportStorage): () => void {
	const before = storage;
	storage = replacement;
	return () => {
		storage = before;
	};
}

/** The first 8 base-36 digits of a random fraction. */
const randomPart = () => Math.random().toString(36).slice(2, 10) || '0';

/**
 * The project file name of a pack file: "<prefix>-<random>-<base name>", the base name being the
 * path's last segment with anything but letters, digits, ".", "_" and "-" made "-" ("asset" when
 * there is none), encoded as a URI component and kept within a file system's name length.
 */
export function makeProjectAssetFileName(prefix: string, packPath: string, random = randomPart()): string {
	const segments = normalizePackPath(packPath)
		.split('/')
		.filter((segment) => segment !== '');
	const base = (segments[segments.length - 1] ?? 'asset').replace(/[^a-zA-Z0-9._-]/g, '-');
	return projectAssetFileName(prefix, random, base);
}

/** A name for a pack file that no file of the folder has, noted as taken. */
async function freeFileName(context: PackImportContext, folder: string, prefix: string, path: string) {
	let folders = namesInUse.get(context);
	if (!folders) namesInUse.set(context, (folders = new Map()));
	let names = folders.get(folder);
	if (!names) {
		names = storage.listAssets(folder).then(
			(listed) => new Set(listed),
			() => new Set<string>()
		);
		folders.set(folder, names);
	}
	const taken = await names;
	for (;;) {
		const name = makeProjectAssetFileName(prefix, path);
		if (!taken.has(name)) {
			taken.add(name);
			return name;
		}
	}
}

/** Refuses an id the project's collection already has, or one of the game's built-in ids. */
function assertIdFree(category: AssetPackCategory, id: string): void {
	if (isReservedAssetId(id) || getProjectAssetIds(category).includes(id))
		throw new Error(packImportMessages.idTaken(id));
}

/** Refuses an entry whose files are not all in the pack. */
function assertFilesPresent(entry: PackEntry, pack: ParsedAssetPack): void {
	for (const path of entry.filePaths) {
		const normalised = normalizePackPath(path);
		if (!pack.files.has(normalised))
			throw new Error(pack.refusedFiles?.get(normalised) ?? packImportMessages.missingFile(normalised));
	}
}

/** The entries an NPC still needs imported from its pack, in import order. */
function pendingDependencies(npc: PackEntry, context: PackImportContext): PackEntry[] {
	const pending: PackEntry[] = [];
	for (const { category, id } of npcDependencies(npc.data)) {
		if (context.idMapByCategory[category].has(id)) continue;
		const entry = context.entriesByKey.get(entryKey(category, id));
		if (entry && !context.inProgress.has(entryKey(category, id))) pending.push(entry);
	}
	return pending;
}

/** Appends a record to its project collection. */
function addToProject(category: Exclude<AssetPackCategory, 'npcs'>, record: Record<string, unknown>): void {
	switch (category) {
		case 'images':
			return editStory(
				(story) => void ensureList<ImageAsset>(story, 'images').push(record as unknown as ImageAsset)
			);
		case 'animations':
			return storyAnimations.addAnimation(record as unknown as AnimationAsset);
		case 'audio':
			return storyAudio.addAudio(record as unknown as AudioAsset);
		case 'tilesets':
			return storyTilesets.add(record as unknown as TilesetAsset);
		case 'autotiles':
			return storyTerrains.addTerrain(record as unknown as AutotileAsset);
		case 'map-objects':
			return storyMapObjects.addMapObject(record as unknown as MapObjectDefinition);
	}
}

/**
 * Marks hidden the records an imported NPC uses: its animations, portrait pictures and sound
 * profiles' audio. Only records this pack brought in are touched: an import never hides the
 * project's own assets.
 */
export function hideNpcOwnedAssets(npc: Record<string, unknown>, context: PackImportContext): void {
	const owned = npcOwnedIds(npc);
	const imported = (category: 'animations' | 'images' | 'audio') =>
		new Set([...context.idMapByCategory[category].values()]);
	editStory((story) => {
		let changed = false;
		for (const category of ['animations', 'images', 'audio'] as const) {
			const fromPack = imported(category);
			for (const record of listIn<{ id?: unknown; hidden?: boolean }>(story, category) ?? []) {
				const id = record?.id;
				if (typeof id !== 'string' || !owned[category].has(id) || !fromPack.has(id)) continue;
				if (record.hidden !== true) {
					record.hidden = true;
					changed = true;
				}
			}
		}
		return changed;
	});
}

/** Writes the entry's files into the project; answers pack path to project file name. */
async function writeEntryFiles(
	entry: PackEntry,
	pack: ParsedAssetPack,
	folder: string,
	context: PackImportContext
): Promise<Map<string, string>> {
	const written = new Map<string, string>();
	for (const path of entry.filePaths) {
		const normalised = normalizePackPath(path);
		if (written.has(normalised)) continue;
		const bytes = pack.files.get(normalised);
		if (!bytes) throw new Error(packImportMessages.missingFile(normalised));
		const name = await freeFileName(context, folder, categoryFilePrefixes[entry.category], normalised);
		await storage.writeAsset(folder, name, bytes);
		written.set(normalised, name);
	}
	return written;
}

/** Draws ids for an NPC's new hidden records, unused in the project and in this import. */
function idDrawer(): (category: 'images' | 'animations') => string {
	const drawn = new Set<string>();
	return (category) => {
		const used = new Set([...getProjectAssetIds(category), ...drawn]);
		let id = generateId(category, used);
		while (id.length !== 8 || isReservedAssetId(id)) id = generateId(category, used);
		drawn.add(id);
		return id;
	};
}

/**
 * Imports one entry of the pack into the project folder and answers its id in the project. An
 * entry imported before with this context answers at once; one being imported answers its own id.
 */
export async function importPackEntry(
	entry: PackEntry,
	pack: ParsedAssetPack,
	folder: string,
	context: PackImportContext
): Promise<string> {
	const done = context.idMapByCategory[entry.category].get(entry.id);
	if (done !== undefined) return done;
	const key = entryKey(entry.category, entry.id);
	if (context.inProgress.has(key)) return entry.id;
	if (typeof folder !== 'string' || folder === '' || isMakerWorkspaceFolder(folder))
		throw new Error(packImportMessages.noProject);
	context.inProgress.add(key);
	try {
		// Everything that can refuse the entry, before anything is written or added.
		assertIdFree(entry.category, entry.id);
		assertFilesPresent(entry, pack);
		const dependencies = entry.category === 'npcs' ? pendingDependencies(entry, context) : [];
		for (const dependency of dependencies) {
			assertIdFree(dependency.category, dependency.id);
			assertFilesPresent(dependency, pack);
		}
		for (const dependency of dependencies) await importPackEntry(dependency, pack, folder, context);

		const written = await writeEntryFiles(entry, pack, folder, context);
		// Another import may have taken the id while the files were written.
		assertIdFree(entry.category, entry.id);
		const metadata = packMetadata(pack.manifest);
		if (entry.category === 'npcs') {
			const maps: NpcImportMaps = {
				animations: context.idMapByCategory.animations,
				images: context.idMapByCategory.images,
				audio: context.idMapByCategory.audio
			};
			const { npc, legacy } = importedNpc(entry.data, entry.id, maps, written, metadata, idDrawer());
			if (legacy.images.length > 0)
				editStory((story) => void ensureList<ImageAsset>(story, 'images').push(...legacy.images));
			for (const animation of legacy.animations) storyAnimations.addAnimation(animation);
			// Its key must be its own in the project, or scripts would reach another NPC's portraits.
			npc.key = npcWithFreeKey(npc, currentStory().characters).key;
			characters.addCharacter(npc as unknown as Character);
			hideNpcOwnedAssets(npc, context);
		} else {
			addToProject(entry.category, importedRecord(entry.category, entry.data, entry.id, written, metadata));
		}
		context.idMapByCategory[entry.category].set(entry.id, entry.id);
		return entry.id;
	} finally {
		context.inProgress.delete(key);
	}
}

/** Imports one entry with its pack's context. Fails with the entry's error. */
export function addPackAsset(entry: PackEntry, pack: ParsedAssetPack, folder: string): Promise<string> {
	return importPackEntry(entry, pack, folder, getImportContext(pack));
}

export interface AddAllResult {
	/** Entries imported, or found already imported with this pack. */
	added: number;
	/** "[<category>:<id>] <name>: <message>" per entry that failed. */
	errors: string[];
}

/**
 * Imports the entries one after another in `importCategoryOrder` (so what NPCs use comes first),
 * with one context. A failed entry is reported and the others go on.
 */
export async function addAllPackAssets(
	entries: readonly PackEntry[],
	pack: ParsedAssetPack,
	folder: string
): Promise<AddAllResult> {
	const context = getImportContext(pack);
	const rank = (entry: PackEntry) => importCategoryOrder.indexOf(entry.category);
	const ordered = entries
		.map((entry, index) => ({ entry, index }))
		.sort((a, b) => rank(a.entry) - rank(b.entry) || a.index - b.index)
		.map(({ entry }) => entry);
	let added = 0;
	const errors: string[] = [];
	for (const entry of ordered) {
		try {
			await importPackEntry(entry, pack, folder, context);
			added++;
		} catch (error) {
			const message = error instanceof Error ? error.message : String(error);
			console.warn(`[asset-packs] import of ${entry.category}:${entry.id} failed:`, error);
			errors.push(`[${entry.category}:${entry.id}] ${entry.name}: ${message}`);
		}
	}
	return { added, errors };
}
