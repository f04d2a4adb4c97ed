/**
 * A pack record becomes part of the project's story: whatever is imported, the project must open
 * again. Each pack here is read, every entry imported, the story written to disk as the autosave
 * does and opened again as the workspace does.
 */
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore } from '$model';
import { maxStoryDataDepth } from '$model/limits';
import { migrateStory } from '$model/migrations';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { loadProject } from '$shell/workspace/load-project';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { createProjectStorage, type ProjectStorageApi } from '$storage/project-storage';
import { isVisiblePackEntry, listPackEntries } from './pack-entries';
import { addAllPackAssets, setPackImportStorage } from './pack-import';
import { parseAssetPack } from './pack-reader';
import { nestedDeeperThan } from './pack-record-depth';
import { handZip, manifestText } from './testing/hand-zip';
import { openStory } from './testing/pack-fixtures';

const folder = 'qm_0a1b2c3d_deep';
type Loose = Record<string, Record<string, unknown>[]>;
let shell: FakeShell;
let storage: ProjectStorageApi;
let restore: () => void;

beforeEach(async () => {
	shell = await installFakeShell();
	const backend = new DesktopStorageBackend();
	storage = createProjectStorage(() => backend);
	restore = setPackImportStorage(storage);
	openStory();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
	restore();
	vi.restoreAllMocks();
	await shell.dispose();
});

/**
 * Stands for a list holding lists, `levels` levels in all (the outer list being the first): the
 * manifest's text gets the brackets, since JSON.stringify cannot write ten thousand levels.
 */
const nest = (levels: number) => `@nest:${levels}@`;
const withNests = (text: string) =>
	text.replace(/"@nest:(\d+)@"/g, (_all, levels: string) => '['.repeat(+levels) + ']'.repeat(+levels));

/** A field's value is a record's second level: the record is inside a list of the story. */
const tooDeep = maxStoryDataDepth - 1;
const justFits = maxStoryDataDepth - 2;

/** Reads the pack, imports what it offers, writes the story as the autosave does and opens it again. */
async function importAndReopen(assets: Record<string, unknown[]>, files: Record<string, string>) {
	const bytes = handZip([
		...Object.entries(files).map(([name, data]) => ({ name, data })),
		{ name: 'pack.json', data: withNests(manifestText(assets)) }
	]);
	const pack = await parseAssetPack(new File([bytes as Uint8Array<ArrayBuffer>], 'deep.qmpack'));
	const result = await addAllPackAssets(
		listPackEntries(pack.manifest).filter(isVisiblePackEntry),
		pack,
		folder
	);
	await storage.writeStoryData(folder, get(storyStore));
	const reopened = await loadProject(folder, {
		read: (target) => storage.readStoryData(target),
		migrate: (target, story) => migrateStory(target, story, () => Promise.resolve()),
		write: (target, story) => storage.writeStoryData(target, story),
		backup: (target, version) => storage.backupStoryData(target, version)
	});
	return { pack, result, reopened };
}

describe('a pack record nested deeper than a story may hold', () => {
	it.each([
		[
			'an unknown field of an image',
			{ images: [{ id: 'image-1', name: 'Rock', url: 'images/rock.png', extra: nest(tooDeep) }] },
			'images',
			'extra'
		],
		[
			"a tileset's metadata",
			{
				tilesets: [
					{
						id: 'tileset-1',
						name: 'Grass',
						src: 'images/rock.png',
						tileSize: 16,
						metadata: { x: nest(tooDeep - 1) }
					}
				]
			},
			'terrainTilesets',
			'metadata.x'
		],
		[
			'a field ten thousand levels deep',
			{ images: [{ id: 'image-1', name: 'Rock', url: 'images/rock.png', extra: nest(10_000) }] },
			'images',
			'extra'
		],
		[
			"a field inside an NPC's portrait",
			{
				npcs: [
					{
						id: 'npc-1',
						name: 'Ann',
						portraits: [
							{ id: 'p1', name: 'Face', sourceType: 'static', assetId: null, deep: nest(tooDeep - 2) }
						]
					}
				]
			},
			'characters',
			'portraits'
		]
	])(
		'imports the record without %s, says so, and the project opens again',
		async (_case, assets, collection, dropped) => {
			const { pack, result, reopened } = await importAndReopen(assets, { 'images/rock.png': 'rock' });
			expect(result.errors).toEqual([]);
			expect(result.added).toBe(1);
			const field = dropped.split('.')[0];
			// A tileset's metadata is laid over with the pack's own: the deep part is what must be gone.
			expect(pack.warnings).toContainEqual(
				expect.stringContaining(
					`left out "${field}", which holds data nested more than ${maxStoryDataDepth} levels deep.`
				)
			);
			expect(reopened.ok).toBe(true);
			const records = (reopened as unknown as { story: Record<string, Record<string, unknown>[]> }).story[
				collection
			];
			expect(records).toHaveLength(1);
			expect(records[0]).not.toHaveProperty(dropped.split('.'));
			expect(records[0].name).toBeTypeOf('string');
		}
	);

	it('keeps a field that just fits, and the project opens again with it', async () => {
		const { pack, reopened } = await importAndReopen(
			{ images: [{ id: 'image-1', name: 'Rock', url: 'images/rock.png', extra: nest(justFits) }] },
			{ 'images/rock.png': 'rock' }
		);
		expect(pack.warnings).toEqual([]);
		expect(reopened.ok).toBe(true);
		const [image] = (reopened as unknown as { story: { images: { extra: unknown }[] } }).story.images;
		expect(nestedDeeperThan(image.extra, justFits - 1)).toBe(true);
		expect(nestedDeeperThan(image.extra, justFits)).toBe(false);
	});
});

describe('pack records with values out of range', () => {
	it.each([
		[
			'a tileset with a negative tile size',
			{ tilesets: [{ id: 'tileset-1', name: 'Grass', src: 'images/rock.png', tileSize: -16 }] },
			(story: Loose) => expect(story.terrainTilesets[0].tileSize).toBe(4)
		],
		[
			'an autotile with a tile size beyond any texture',
			{ autotiles: [{ id: 'autotile-1', name: 'Water', terrainSrc: 'images/rock.png', tileSize: 1e9 }] },
			(story: Loose) => expect(story.terrains[0].tileSize).toBe(512)
		],
		[
			'an NPC whose two portraits share an id',
			{
				npcs: [
					{
						id: 'npc-1',
						name: 'Ann',
						portraits: [
							{ id: 'p', name: 'Calm', sourceType: 'static', assetId: null },
							{ id: 'p', name: 'Angry', sourceType: 'static', assetId: null }
						]
					}
				]
			},
			(story: Loose) => {
				const ids = (story.characters[0].portraits as { id: string }[]).map((portrait) => portrait.id);
				expect(ids[0]).toBe('p');
				expect(new Set(ids).size).toBe(2);
			}
		]
	])(
		'imports %s as the story reads it, so opening the project repairs nothing',
		async (_case, assets, check) => {
			const { result, reopened } = await importAndReopen(assets, { 'images/rock.png': 'rock' });
			expect(result).toEqual({ added: 1, errors: [] });
			check(get(storyStore) as unknown as Loose);
			expect(reopened).toMatchObject({ ok: true, repairs: [] });
		}
	);
});
