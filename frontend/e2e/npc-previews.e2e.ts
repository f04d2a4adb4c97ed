/**
 * The NPC previews of the map editor in the real workspace, in Chromium on the browser storage
 * back-end: a story edit keeps the preview sprites that it does not change (moving the one it
 * moves), and a sleeping map's previews wait for its scene to wake.
 */
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { findActiveMapSource, findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;

beforeAll(async () => {
	session = await startSession();
	projects = projectsFolderPages(session);
});
afterAll(async () => {
	await projects?.close();
	await session?.close();
});

const storyName = 'Preview Story';

const spawn = (id: string, npc: string, x: number, y: number) => ({
	id,
	type: 'spawnNPCAction',
	name: 'Spawn NPC',
	characterId: 'c1',
	inGameCharacterId: npc,
	position: { x, y },
	faceDirection: 'down'
});

function storyJson(storyId: string) {
	const map = (id: string, name: string, initialActions: object[]) => ({
		id,
		name,
		tileSize: 16,
		terrainLayers: [],
		mapObjects: [],
		initialActions,
		storyEvents: []
	});
	return {
		storyName,
		metadata: { storyId, schemaVersion: 3 },
		characters: [{ id: 'c1', name: 'Baker', key: 'baker', description: '' }],
		maps: [
			map('map-a', 'Meadow', [
				spawn('sa1', 'a1', 32, 32),
				spawn('sa2', 'a2', 64, 32),
				spawn('sa3', 'a3', 96, 32)
			]),
			map('map-b', 'Forest', [spawn('sb1', 'b1', 48, 48), spawn('sb2', 'b2', 80, 48)])
		],
		player: { startingMap: 'map-a' }
	};
}

interface PreviewProbe {
	npc: string;
	x: number;
	y: number;
	/** The sprite is the one marked before the edit. */
	same: boolean;
}

/**
 * The NPC sprites of each map scene that has been created, by map id. With `mark`, each sprite is
 * marked first, so that a later look tells kept sprites from new ones.
 */
function previews(page: Page, mark = false): Promise<Record<string, PreviewProbe[]>> {
	return page.evaluate((marking) => {
		type Sprite = { inGameCharacterId?: string; x: number; y: number; __kept?: boolean };
		const shown = (window as unknown as { __qmActiveMap: { scene: { game: unknown } } }).__qmActiveMap.scene;
		const game = shown.game as {
			scene: {
				getScenes(active: boolean): { map?: { id: string }; sys: { displayList?: { list: Sprite[] } } }[];
			};
		};
		const result: Record<string, PreviewProbe[]> = {};
		for (const scene of game.scene.getScenes(false)) {
			if (!scene.map || !scene.sys.displayList) continue;
			result[scene.map.id] = scene.sys.displayList.list
				.filter((object) => typeof object.inGameCharacterId === 'string')
				.map((sprite) => {
					const probe = { npc: sprite.inGameCharacterId!, x: sprite.x, y: sprite.y, same: !!sprite.__kept };
					if (marking) sprite.__kept = true;
					return probe;
				})
				.sort((a, b) => a.npc.localeCompare(b.npc));
		}
		return result;
	}, mark);
}

type Edit =
	| { move: [map: number, action: number]; to: { x: number; y: number } }
	| { remove: [map: number, action: number] }
	| { rename: string };

/** Edits the open story in place, as the editors do, and hands it to the store. */
function editStory(page: Page, edits: Edit[]): Promise<void> {
	return page.evaluate((list) => {
		type Story = { storyName: string; maps: { initialActions: { position?: object }[] }[] };
		const store = (
			window as unknown as {
				__qmStoryStore: { subscribe(run: (v: unknown) => void): () => void; set(v: unknown): void };
			}
		).__qmStoryStore;
		let story: Story | undefined;
		store.subscribe((value) => (story = value as Story))();
		for (const edit of list) {
			if ('move' in edit) story!.maps[edit.move[0]].initialActions[edit.move[1]].position = edit.to;
			else if ('remove' in edit) story!.maps[edit.remove[0]].initialActions.splice(edit.remove[1], 1);
			else story!.storyName = edit.rename;
		}
		store.set(story);
	}, edits);
}

const switchMap = async (page: Page, name: RegExp, mapId: string) => {
	await page.getByTestId('map-selector').click();
	await page.getByTestId('map-selector-menu').getByRole('menuitem', { name }).click();
	await page.waitForURL(new RegExp(`/maps/${mapId}$`));
	await expect.poll(() => page.evaluate(`window.__qmActiveMap.scene?.map?.id`)).toBe(mapId);
};

it('a story edit keeps the preview sprites it does not change; a sleeping map catches up when it wakes', async () => {
	const { page, errors } = await projects.newPage();
	const folder = 'qm_000000d1_previews';
	await writeStoryFile(page, folder, storyJson('000000d1'));
	await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-b`);
	await page.getByTestId('map-editor-side-panel').waitFor();
	await expect.poll(() => page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
	await expect
		.poll(() => page.evaluate(`(${findStoryStoreSource})(${JSON.stringify(storyName)})`))
		.toBe(true);
	await expect.poll(async () => (await previews(page))['map-b']?.length).toBe(2);
	// Map B sleeps while map A is shown.
	await switchMap(page, /Meadow/, 'map-a');
	await expect.poll(async () => (await previews(page))['map-a']?.length).toBe(3);
	await previews(page, true);

	// An edit that moves one NPC of map A and one of map B, then one that changes no NPC at all.
	await editStory(page, [
		{ move: [0, 1], to: { x: 64, y: 80 } },
		{ move: [1, 0], to: { x: 16, y: 16 } }
	]);
	await editStory(page, [{ rename: storyName }]);
	const after = await previews(page);
	expect(after['map-a']).toEqual([
		{ npc: 'a1', x: 32, y: 32, same: true },
		{ npc: 'a2', x: 64, y: 80, same: true },
		{ npc: 'a3', x: 96, y: 32, same: true }
	]);
	// Asleep, map B's previews stay as they were until it is shown again.
	expect(after['map-b']).toEqual([
		{ npc: 'b1', x: 48, y: 48, same: true },
		{ npc: 'b2', x: 80, y: 48, same: true }
	]);
	await switchMap(page, /Forest/, 'map-b');
	await expect
		.poll(async () => (await previews(page))['map-b'])
		.toEqual([
			{ npc: 'b1', x: 16, y: 16, same: true },
			{ npc: 'b2', x: 80, y: 48, same: true }
		]);

	// A spawn that goes away takes its sprite with it; the others stay.
	await editStory(page, [{ remove: [1, 1] }]);
	await expect
		.poll(async () => (await previews(page))['map-b'])
		.toEqual([{ npc: 'b1', x: 16, y: 16, same: true }]);
	expect(errors).toEqual([]);
	await page.close();
});
