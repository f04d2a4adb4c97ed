/**
 * The pack dialogs in the built editor (browser storage back-end). The starter service is a small
 * server of the test's own on 127.0.0.1, named through `PUBLIC_ASSET_PACK_STARTER_BASE_URL` in
 * `_app/env.js`: it serves the list, a thumbnail, two packs written by the pack writer and a 500
 * answer. A new project offers the gallery; a pack picked twice is downloaded once; an NPC added
 * from a pack walks in the play-test; "Import pack" refuses a file that is not a pack.
 */
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { exportAssetPack } from '../asset-packs/pack-writer';
import { findStoryStoreSource } from './app-stores';
import { startSession, type E2eSession } from './browser';
import { projectsFolderPages, readStoryFile, writeStoryFile } from './projects-folder';

let session: E2eSession;
let projects: ReturnType<typeof projectsFolderPages>;
let starter: Server;
let starterUrl = '';
/** The list's address as `_app/env.js` gives it; tests point it elsewhere. */
let listPath = '/list.json';
/** Requests the starter server received, by path. */
const requests: string[] = [];
const shots = process.env.QM_SCREENSHOTS;

/** A 4-frame 16 px walking strip, one colour per direction. */
const strip = (rgb: [number, number, number]) =>
	pngFrom(64, 16, (x: number) => [...rgb, x % 16 < 2 ? 0 : 255]);
const walk = (id: string, name: string) => ({
	id,
	name,
	url: `${id}.png`,
	frameWidth: 16,
	frameHeight: 16,
	frameRate: 8,
	margin: 0,
	spacing: 0
});

async function packBytes(name: string, assets: Record<string, unknown[]>, files: Record<string, Uint8Array>) {
	const { blob } = await exportAssetPack(
		{ meta: { name, author: 'Ann', description: `${name} for the tests.` }, assets },
		{ readFile: async (key) => files[key] ?? null }
	);
	return Buffer.from(await blob.arrayBuffer());
}

let guardPack: Buffer;
let plainPack: Buffer;
const thumbnail = pngFrom(32, 18, (x: number) => [30, 90 + x * 4, 160, 255]);

function startStarterServer(): Promise<void> {
	starter = createServer((req, res) => {
		const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
		requests.push(path);
		const send = (status: number, type: string, body: Buffer | string) => {
			res.writeHead(status, { 'content-type': type, 'access-control-allow-origin': '*' });
			res.end(body);
		};
		if (path === '/list.json')
			return send(
				200,
				'application/json',
				JSON.stringify({
					assetPacks: [
						{
							name: 'Guard Pack',
							author: 'Ann',
							thumbnail: `${starterUrl}/thumb.png`,
							packFile: '/guard.qmpack'
						},
						{ name: 'Plain Pack', author: '', thumbnail: '', packFile: `${starterUrl}/plain.qmpack` },
						{ name: 'Broken Pack', author: 'Bo', thumbnail: '', packFile: `${starterUrl}/broken.qmpack` },
						{ name: 'No Thumbnail Field', author: 'Cy', packFile: `${starterUrl}/plain.qmpack` }
					]
				})
			);
		if (path === '/thumb.png') return send(200, 'image/png', thumbnail);
		if (path === '/guard.qmpack') return send(200, 'application/x-qmpack', guardPack);
		if (path === '/plain.qmpack') return send(200, 'application/x-qmpack', plainPack);
		return send(500, 'text/plain', 'server error');
	});
	return new Promise((done) =>
		starter.listen(0, '127.0.0.1', () => {
			starterUrl = `http://127.0.0.1:${(starter.address() as AddressInfo).port}`;
			done();
		})
	);
}

beforeAll(async () => {
	guardPack = await packBytes(
		'Guard Pack',
		{
			animations: [
				walk('animation-guard-down', 'Guard down'),
				walk('animation-guard-up', 'Guard up'),
				walk('animation-guard-side', 'Guard side'),
				walk('animation-torch', 'Torch')
			],
			npcs: [
				{
					id: 'npc-guard',
					name: 'Guard',
					key: 'guard',
					description: 'Walks the walls.',
					animations: ['animation-guard-down', 'animation-guard-up', 'animation-guard-side'],
					animationSet: {
						down: 'animation-guard-down',
						up: 'animation-guard-up',
						left: 'animation-guard-side',
						right: 'animation-guard-side',
						idleDown: '',
						idleUp: '',
						idleLeft: '',
						idleRight: ''
					},
					portraits: [],
					dialogueSoundProfiles: []
				}
			]
		},
		{
			'animation-guard-down.png': strip([200, 40, 40]),
			'animation-guard-up.png': strip([40, 200, 40]),
			'animation-guard-side.png': strip([40, 40, 200]),
			'animation-torch.png': strip([250, 200, 40])
		}
	);
	plainPack = await packBytes(
		'Plain Pack',
		{ images: [{ id: 'image-stone', name: 'Stone', url: 'stone.png' }] },
		{ 'stone.png': pngFrom(4, 4, () => [128, 128, 128, 255]) }
	);
	await startStarterServer();
	session = await startSession(undefined, async (req, res) => {
		if (new URL(req.url ?? '/', 'http://127.0.0.1').pathname !== '/_app/env.js') return false;
		res.writeHead(200, { 'content-type': 'text/javascript' });
		res.end(
			'export const env=' +
				JSON.stringify({ PUBLIC_ASSET_PACK_STARTER_BASE_URL: ` ${starterUrl}${listPath} ` })
		);
		return true;
	});
	projects = projectsFolderPages(session);
}, 120_000);

afterAll(async () => {
	await projects?.close();
	await session?.close();
	await new Promise((done) => starter?.close(done));
});

/** A one-map project with nothing in it; its starter offer has not been made yet. */
function emptyStory(storyId: string) {
	return {
		storyName: 'Pack Story',
		metadata: { storyId, schemaVersion: 3 },
		characters: [],
		variables: [],
		maps: [
			{
				id: 'map-a',
				name: 'Yard',
				tileSize: 16,
				terrainLayers: [],
				mapObjects: [],
				storyEvents: [],
				initialActions: []
			}
		],
		player: { startingMap: 'map-a', animationSet: {}, portraits: [], dialogueSoundProfiles: [] },
		gameConfig: { width: 640, height: 480, zoom: 1, mode: 'fit', showSplashScreen: false }
	};
}

async function openProject(storyId: string, route = 'settings') {
	const opened = await projects.newPage();
	const folder = `qm_${storyId}_packs`;
	await writeStoryFile(opened.page, folder, emptyStory(storyId));
	await opened.page.goto(`${session.baseUrl}/editor/${folder}/${route}`);
	await opened.page.getByTestId('workspace-grid').and(opened.page.locator('[data-loaded="true"]')).waitFor();
	return { ...opened, folder };
}

const starterDialog = (page: Page) => page.locator('dialog[data-testid="starter-asset-packs-dialog"][open]');
const importDialog = (page: Page) => page.locator('dialog[data-testid="import-asset-pack-dialog"][open]');
const toastTexts = (page: Page) =>
	page.getByTestId('toast-host').locator('[role="alert"] p').allTextContents();
const count = (path: string) => requests.filter((entry) => entry === path).length;

describe('starter packs', () => {
	it('are offered to a new project; the same pack picked twice is downloaded once; a failed one says why', async () => {
		requests.length = 0;
		const { page, errors } = await openProject('0000d001');
		const gallery = starterDialog(page);
		await expect
			.poll(() => gallery.getByRole('heading').first().textContent())
			.toBe('Add starter assets for your project');
		const cards = gallery.getByTestId('starter-pack-card');
		await expect.poll(() => cards.count()).toBe(3);
		expect((await cards.allInnerTexts()).map((text) => text.replace('package_2\n', ''))).toEqual([
			'Guard Pack\nBy Ann',
			'Plain Pack',
			'Broken Pack\nBy Bo'
		]);
		// The thumbnail is the list's picture; a pack with an empty one shows the package icon.
		await expect
			.poll(() =>
				cards
					.nth(0)
					.locator('img')
					.evaluate((img: HTMLImageElement) => img.naturalWidth)
			)
			.toBe(32);
		expect(await cards.nth(1).getByTestId('starter-pack-icon').count()).toBe(1);
		if (shots) await page.screenshot({ path: `${shots}/starter-gallery.png` });

		await cards.nth(0).click();
		await expect.poll(() => gallery.getByTestId('pack-title').textContent()).toBe('Guard Pack');
		await gallery.getByRole('button', { name: 'Back' }).click();
		await cards.nth(0).click();
		await expect.poll(() => gallery.getByTestId('pack-title').textContent()).toBe('Guard Pack');
		expect(count('/guard.qmpack')).toBe(1);
		// The guard's walks come in with it: the browser lists the guard and the torch only.
		expect(
			await gallery
				.getByTestId('pack-asset-card')
				.evaluateAll((all) => all.map((card) => card.getAttribute('data-entry-key')))
		).toEqual(['npcs:npc-guard', 'animations:animation-torch']);

		await gallery.getByRole('button', { name: 'Back' }).click();
		await cards.nth(2).click();
		await expect
			.poll(() => toastTexts(page))
			.toContain('Failed to load Broken Pack: Failed to download "Broken Pack" (500)');
		expect(await gallery.getByTestId('starter-pack-grid').isVisible()).toBe(true);
		expect(errors).toEqual([]);
		await page.close();
	});

	it('shows why the list could not be had', async () => {
		listPath = '/list-down.json';
		try {
			const { page } = await openProject('0000d002');
			await expect
				.poll(() => starterDialog(page).getByTestId('starter-packs-error').textContent())
				.toContain('Starter packs request failed (500)');
			await page.close();
		} finally {
			listPath = '/list.json';
		}
	});
});

describe('an NPC from a pack', () => {
	it('is added with its walks and walks in the play-test', async () => {
		const { page, errors, folder } = await openProject('0000d003');
		const gallery = starterDialog(page);
		await gallery.getByTestId('starter-pack-card').first().click();
		const guard = gallery.locator('[data-entry-key="npcs:npc-guard"]');
		await guard.hover();
		await guard.getByRole('button', { name: 'Add Guard' }).click();
		await expect.poll(() => toastTexts(page)).toContain('Imported Guard');
		await expect.poll(() => guard.getAttribute('data-added')).toBe('true');
		if (shots) await page.screenshot({ path: `${shots}/starter-guard-added.png` });

		await gallery.getByRole('button', { name: 'Close', exact: true }).click();
		await expect
			.poll(() => toastTexts(page))
			.toContain('Starter assets can always be found in project settings.');
		type Saved = {
			characters: { id: string }[];
			animations: { id: string; hidden?: boolean }[];
		};
		await expect
			.poll(async () => (await readStoryFile<Saved>(page, folder)).characters.map((npc) => npc.id))
			.toEqual(['npc-guard']);
		const saved = await readStoryFile<Saved>(page, folder);
		expect(
			saved.animations
				.filter((animation) => animation.id.startsWith('animation-guard'))
				.map((animation) => [animation.id, animation.hidden])
		).toEqual([
			['animation-guard-down', true],
			['animation-guard-up', true],
			['animation-guard-side', true]
		]);

		// The start list spawns the guard and walks it 60 px to the right.
		expect(await page.evaluate(`(${findStoryStoreSource})('Pack Story')`)).toBe(true);
		await page.evaluate(() => {
			type Store = { subscribe(run: (value: unknown) => void): () => void; set(value: unknown): void };
			const store = (window as unknown as { __qmStoryStore: Store }).__qmStoryStore;
			let story: { maps: { initialActions: object[] }[] } | undefined;
			store.subscribe((value) => (story = value as typeof story))();
			story!.maps[0].initialActions = [
				{
					id: 'spawn',
					name: 'Spawn NPC',
					type: 'spawnNPCAction',
					characterId: 'npc-guard',
					inGameCharacterId: 'g1',
					position: { x: 100, y: 120 },
					faceDirection: 'down'
				},
				{
					id: 'walk',
					name: 'Move NPC',
					type: 'moveNpcAction',
					inGameCharacterId: 'g1',
					position: { x: 160, y: 120 },
					instant: false,
					waitForCompletion: true
				}
			];
			store.set(story);
		});
		await page.getByRole('tab', { name: 'Play' }).click();
		await page.getByTestId('play-test-page').waitFor();

		const guardInGame = () =>
			page.evaluate(() => {
				type Actor = { x: number; inGameCharacterId?: string; texture?: { key: string } };
				type Scene = { player?: Actor; NPCs?: Actor[] };
				const game = (window as unknown as { game?: { scene: { getScenes(active: boolean): Scene[] } } })
					.game;
				const scene = game?.scene.getScenes(true).find((entry) => entry.player);
				const npc = scene?.NPCs?.find((entry) => entry.inGameCharacterId === 'g1');
				return npc ? { x: Math.round(npc.x), texture: npc.texture?.key ?? '' } : null;
			});
		await expect.poll(guardInGame, { timeout: 30_000 }).not.toBeNull();
		const seen = new Set<string>();
		await expect
			.poll(
				async () => {
					const now = await guardInGame();
					if (now) seen.add(now.texture);
					return now?.x;
				},
				{ timeout: 30_000 }
			)
			.toBe(160);
		// It walked with the pack's own strips, not the fallback art.
		expect([...seen].some((key) => key.includes('animation-guard'))).toBe(true);
		if (shots) await page.screenshot({ path: `${shots}/starter-guard-walked.png` });
		expect(errors).toEqual([]);
		await page.close();
	});
});

describe('"Import pack"', () => {
	it('refuses a file that is not a .qmpack with its line, then reads a pack', async () => {
		const { page, errors } = await openProject('0000d004');
		// The starter offer first: close it.
		await starterDialog(page).getByRole('button', { name: 'Close', exact: true }).click();
		await page.getByRole('button', { name: 'Import pack' }).click();
		const dialog = importDialog(page);
		await expect.poll(() => dialog.getByRole('heading').first().textContent()).toBe('Import asset pack');
		const input = dialog.locator('input[type="file"]');
		await input.setInputFiles({ name: 'Plain Pack.zip', mimeType: 'application/zip', buffer: plainPack });
		await expect
			.poll(() => dialog.getByTestId('import-pack-error').textContent())
			.toBe('Import failed: select a .qmpack file.');
		if (shots) await page.screenshot({ path: `${shots}/import-wrong-extension.png` });

		await input.setInputFiles({ name: 'Plain Pack.qmpack', mimeType: '', buffer: plainPack });
		await expect.poll(() => dialog.getByTestId('pack-title').textContent()).toBe('Plain Pack');
		expect(await dialog.getByTestId('import-pack-error').count()).toBe(0);
		expect(errors).toEqual([]);
		await page.close();
	});
});
