/**
 * The asset pack maker in Chromium on the real origin-private file system: the first visit writes
 * an empty pack; a name typed just before leaving the maker is on disk and shown on the next visit;
 * records are made through the create dialogs.
 */
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';

let session: E2eSession;
let folder: string;
beforeAll(async () => {
	session = await startSession();
	folder = await mkdtemp(join(tmpdir(), 'qm-maker-e2e-'));
}, 120_000);
afterAll(async () => {
	await session?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

/** The workspace's pack.json as the page's origin-private file system holds it, or null. */
function readWorkspaceManifest(page: Page): Promise<unknown> {
	return page.evaluate(async () => {
		try {
			const root = await navigator.storage.getDirectory();
			const folder = await root.getDirectoryHandle('qm-asset-pack-maker');
			const file = await (await folder.getFileHandle('pack.json')).getFile();
			return JSON.parse(await file.text()) as unknown;
		} catch {
			return null;
		}
	});
}

interface StoredManifest {
	name: string;
	assets: Record<string, Record<string, unknown>[]>;
}

/** The names of the files in a folder under the workspace's assets/, sorted. */
function workspaceFolder(page: Page, name: string): Promise<string[]> {
	return page.evaluate(async (name) => {
		const root = await navigator.storage.getDirectory();
		const assets = await (await root.getDirectoryHandle('qm-asset-pack-maker')).getDirectoryHandle('assets');
		const names: string[] = [];
		for await (const entry of (await assets.getDirectoryHandle(name)).keys()) names.push(entry);
		return names.sort((a, b) => a.slice(a.indexOf('-')).localeCompare(b.slice(b.indexOf('-'))));
	}, name);
}

/** Whether the workspace holds a file under assets/ at the reference. */
function workspaceHasAsset(page: Page, reference: string): Promise<boolean> {
	return page.evaluate(async (reference) => {
		try {
			let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('qm-asset-pack-maker');
			const parts = ['assets', ...reference.split('/')];
			const name = parts.pop()!;
			for (const part of parts) dir = await dir.getDirectoryHandle(part);
			return (await (await dir.getFileHandle(name)).getFile()).size > 0;
		} catch {
			return false;
		}
	}, reference);
}

/**
 * Waits until the workspace's pack.json passes `check` (it is written after the automatic save's
 * delay). A read that meets a write in progress counts as not yet.
 */
async function waitForWorkspaceManifest(page: Page, check: (manifest: StoredManifest | null) => boolean) {
	await expect
		.poll(async () => check((await readWorkspaceManifest(page)) as StoredManifest | null), { interval: 50 })
		.toBe(true);
}

describe('the asset pack maker', () => {
	it('starts an empty pack, keeps a change made right before leaving, and resets', async () => {
		const { context, page, errors } = await session.newPage();
		try {
			await page.goto(`${session.baseUrl}/`);
			await page.getByRole('link', { name: 'Make an asset pack' }).click();
			await page.waitForURL('**/asset-pack-maker/asset-pack-settings');
			await page.getByRole('heading', { name: 'Asset pack' }).waitFor();
			expect(await readWorkspaceManifest(page)).toEqual({
				formatVersion: 2,
				name: '',
				assets: {
					images: [],
					animations: [],
					audio: [],
					tilesets: [],
					autotiles: [],
					mapObjects: [],
					npcs: []
				}
			});
			for (const label of ['Tilesets', 'Autotiles', 'Map objects', 'NPCs', 'Images', 'Animations', 'Audio']) {
				await page.getByRole('navigation').getByRole('button', { name: label, exact: true }).waitFor();
			}

			await page.getByLabel('Pack name').fill('My Cool Pack!');
			await page.getByLabel('Pack name').press('Tab');
			// Leave at once, inside the app (the maker's pages go, the page stays).
			await page.evaluate(() => {
				const link = Object.assign(document.createElement('a'), { href: '/editor', textContent: 'away' });
				document.body.append(link);
				link.click();
			});
			await page.waitForURL('**/editor');
			await waitForWorkspaceManifest(page, (manifest) => manifest?.name === 'My Cool Pack!');

			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.waitForURL('**/asset-pack-maker/asset-pack-settings');
			await expect.poll(() => page.getByLabel('Pack name').inputValue()).toBe('My Cool Pack!');

			// Reset empties the project; the automatic save then stores the empty one.
			await page.getByRole('button', { name: 'Reset' }).click();
			await page
				.getByRole('dialog', { name: 'Clear asset pack' })
				.getByRole('button', { name: 'Clear asset pack' })
				.click();
			await expect.poll(() => page.getByLabel('Pack name').inputValue()).toBe('');
			await waitForWorkspaceManifest(page, (manifest) => manifest?.name === '');
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});

	it('lists a category with thumbnails and counts, edits a record in place and deletes it', async () => {
		const { context, page, errors } = await session.newPage();
		const png = Array.from(pngFrom(16, 16, () => [30, 160, 60, 255]));
		const manifest = {
			formatVersion: 2,
			name: 'Forest',
			assets: {
				images: [
					{ id: 'image-1', name: 'Tree', url: 'images/image-1-tree.png' },
					{ id: 'image-2', name: 'Face', url: 'images/image-1-tree.png', hidden: true }
				],
				animations: [
					{
						id: 'walk',
						name: 'Walk',
						url: 'images/image-1-tree.png',
						frameWidth: 16,
						frameHeight: 16,
						frameRate: 4,
						margin: 0,
						spacing: 0
					}
				],
				audio: [],
				tilesets: [],
				autotiles: [],
				mapObjects: [],
				npcs: [
					{
						id: 'npc-1',
						name: 'Ann',
						key: 'ann',
						description: '',
						animations: ['walk'],
						animationSet: { down: 'walk' }
					}
				]
			}
		};
		try {
			await page.goto(`${session.baseUrl}/editor`);
			await page.evaluate(
				async ({ manifest, png }) => {
					const root = await navigator.storage.getDirectory();
					const folder = await root.getDirectoryHandle('qm-asset-pack-maker', { create: true });
					const write = async (dir: FileSystemDirectoryHandle, name: string, data: BlobPart) => {
						const writable = await (await dir.getFileHandle(name, { create: true })).createWritable();
						await writable.write(new Blob([data]));
						await writable.close();
					};
					await write(folder, 'pack.json', JSON.stringify(manifest));
					const images = await (
						await folder.getDirectoryHandle('assets', { create: true })
					).getDirectoryHandle('images', { create: true });
					await write(images, 'image-1-tree.png', new Uint8Array(png));
				},
				{ manifest, png }
			);
			await page.goto(`${session.baseUrl}/asset-pack-maker/images`);
			const nav = page.getByRole('navigation');
			await nav
				.getByRole('button', { name: /Images/ })
				.getByText('1')
				.waitFor();
			expect(await nav.getByRole('button', { name: /Animations/ }).textContent()).not.toMatch(/\d/);
			expect(await nav.getByRole('button', { name: /NPCs/ }).textContent()).toMatch(/1/);
			const list = page.getByRole('list', { name: 'Assets' });
			expect(await list.getByRole('button').allTextContents()).toEqual([expect.stringContaining('Tree')]);
			await list.locator('img').first().waitFor();

			await page.getByPlaceholder('Search assets').fill('zzz');
			await page.getByText('No assets found.').waitFor();
			await page.getByPlaceholder('Search assets').fill('');
			await list.getByRole('button', { name: /Tree/ }).press('Enter');
			await page.waitForURL('**/asset-pack-maker/images/image-1');
			await page.getByRole('heading', { name: 'Edit asset' }).waitFor();
			// The editor shows the workspace's picture.
			await page.getByRole('img', { name: 'Image' }).waitFor();
			await page.getByLabel('Image name').fill('Oak');
			await page.getByRole('button', { name: 'Back' }).click();
			await page.waitForURL('**/asset-pack-maker/images');
			await list.getByRole('button', { name: /Oak/ }).waitFor();

			// A reload at once (the page does not wait for the workspace's write): the rename is kept.
			// A hidden record is not opened by its address.
			await page.goto(`${session.baseUrl}/asset-pack-maker/images/image-2`);
			await page.getByRole('heading', { name: 'Images' }).waitFor();

			await page.getByRole('button', { name: /Oak/ }).click();
			await page.getByRole('button', { name: 'Delete asset' }).click();
			await page.getByRole('dialog', { name: 'Delete Oak' }).getByRole('button', { name: 'Delete' }).click();
			await page.getByText('No assets found.').waitFor();
			await waitForWorkspaceManifest(page, (manifest) => manifest?.assets.images.length === 1);
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});

	it('imports a pack in place of the project; a refused file leaves the project and workspace as they were', async () => {
		const { context, page, errors } = await session.newPage();
		const zip = new JSZip();
		zip.file(
			'Forest/images/image-1-tree.png',
			pngFrom(8, 8, () => [10, 120, 40, 255])
		);
		zip.file(
			'Forest/pack.json',
			JSON.stringify({
				formatVersion: 2,
				name: 'Forest',
				author: 'Ann',
				assets: {
					images: [{ id: 'image-1', name: 'Tree', url: 'images/image-1-tree.png' }],
					animations: [],
					audio: [],
					tilesets: [],
					autotiles: [],
					mapObjects: [],
					npcs: []
				}
			})
		);
		const packPath = join(folder, 'forest.qmpack');
		await writeFile(packPath, await zip.generateAsync({ type: 'uint8array' }));
		const wrongPath = join(folder, 'forest.zip');
		await writeFile(wrongPath, 'not a pack');
		try {
			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.getByLabel('Pack name').fill('Old');
			await page.getByLabel('Pack name').press('Tab');
			await waitForWorkspaceManifest(page, (manifest) => manifest?.name === 'Old');

			await page.getByRole('button', { name: 'Import', exact: true }).click();
			const dialog = page.getByRole('dialog', { name: 'Import project' });
			await dialog.getByText('Importing will replace your current project!').waitFor();
			await dialog.locator('input[type=file]').setInputFiles(wrongPath);
			await dialog.getByRole('button', { name: 'Import project' }).click();
			await dialog.getByText('Import failed: select a .qmpack file.').waitFor();
			expect(await page.getByLabel('Pack name').inputValue()).toBe('Old');
			expect(((await readWorkspaceManifest(page)) as { name: string }).name).toBe('Old');

			await dialog.getByRole('button', { name: 'Choose different file' }).click();
			await dialog.locator('input[type=file]').setInputFiles(packPath);
			await dialog.getByRole('button', { name: 'Import project' }).click();
			await page.getByText('Project imported.').waitFor();
			await dialog.waitFor({ state: 'hidden' });
			expect(await page.getByLabel('Pack name').inputValue()).toBe('Forest');
			expect(await page.getByLabel('Author').inputValue()).toBe('Ann');
			expect(await readWorkspaceManifest(page)).toMatchObject({ name: 'Forest', author: 'Ann' });
			await page
				.getByRole('navigation')
				.getByRole('button', { name: /Images/ })
				.click();
			await page.getByRole('list', { name: 'Assets' }).locator('img').first().waitFor();
			// The refused file is logged; nothing else went wrong.
			expect(errors).toEqual([expect.stringContaining('Import failed: select a .qmpack file.')]);
		} finally {
			await context.close();
		}
	});

	it('creates an image from a dropped file, an animated NPC and an autotile through the create dialogs', async () => {
		const { context, page, errors } = await session.newPage();
		const tree = join(folder, 'tree.png');
		await writeFile(
			tree,
			pngFrom(16, 16, () => [30, 160, 60, 255])
		);
		// Four 16 px frames in one row.
		const sheet = join(folder, 'walker.png');
		await writeFile(
			sheet,
			pngFrom(64, 16, (x) => [x * 4, 0, 200, 255])
		);
		const grass = join(folder, 'grass.png');
		await writeFile(
			grass,
			pngFrom(64, 64, (x, y) => (((x >> 4) + (y >> 4)) % 2 ? [20, 90, 20, 255] : [90, 200, 90, 255]))
		);
		const nav = page.getByRole('navigation');
		try {
			await page.goto(`${session.baseUrl}/asset-pack-maker/images`);
			await page.getByRole('button', { name: 'Create image' }).waitFor();
			// A file dropped on the list opens "Create image" with it.
			const bytes = Array.from(pngFrom(16, 16, () => [200, 40, 40, 255]));
			await page.evaluate((bytes) => {
				const transfer = new DataTransfer();
				transfer.items.add(new File([new Uint8Array(bytes)], 'red chest.png', { type: 'image/png' }));
				const area = document.querySelector('[data-testid=maker-drop-area]')!;
				for (const type of ['dragenter', 'dragover', 'drop'])
					area.dispatchEvent(
						new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true })
					);
			}, bytes);
			const imageDialog = page.getByRole('dialog', { name: 'Create image' });
			await imageDialog.getByRole('img', { name: 'Uploaded file' }).waitFor();
			expect(await imageDialog.getByLabel('Image name').inputValue()).toBe('red chest');
			await imageDialog.getByRole('button', { name: 'Cancel' }).click();
			// The create button opens it empty. With the pointer still over the list, a picture pasted
			// into the open dialog is the dialog's alone: one upload, which names the image.
			await page.getByTestId('maker-drop-area').hover();
			await page.getByRole('button', { name: 'Create image' }).focus();
			await page.keyboard.press('Enter');
			expect(await imageDialog.getByLabel('Image name').inputValue()).toBe('');
			const treeBytes = Array.from(await readFile(tree));
			await page.evaluate((bytes) => {
				const transfer = new DataTransfer();
				transfer.items.add(new File([new Uint8Array(bytes)], 'tree.png', { type: 'image/png' }));
				document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true }));
			}, treeBytes);
			await imageDialog.getByRole('img', { name: 'Uploaded file' }).waitFor();
			expect(await imageDialog.getByLabel('Image name').inputValue()).toBe('tree');
			expect(await workspaceFolder(page, 'asset')).toEqual([
				expect.stringMatching(/-red-chest\.png$/),
				expect.stringMatching(/-tree\.png$/)
			]);
			await imageDialog.getByRole('button', { name: 'Create image' }).click();
			await page.waitForURL(/\/asset-pack-maker\/images\/image-[0-9a-f]{8}$/);
			expect(await page.getByLabel('Image name').inputValue()).toBe('tree');

			await nav.getByRole('button', { name: 'NPCs', exact: true }).click();
			await page.getByRole('button', { name: 'Create NPC' }).click();
			const npcDialog = page.getByRole('dialog', { name: 'Create NPC' });
			await npcDialog.getByLabel('NPC name').fill('  Walker ');
			await npcDialog.locator('input[type=file]').setInputFiles(sheet);
			await npcDialog.getByRole('button', { name: 'Replace asset' }).waitFor();
			await npcDialog.getByRole('button', { name: /Define animations/ }).click();
			const runs = page.getByRole('dialog', { name: 'Define NPC animations' });
			expect(await runs.getByLabel('Name', { exact: true }).inputValue()).toBe('animation');
			await runs.getByRole('button', { name: 'Create NPC' }).click();
			await page.waitForURL(/\/asset-pack-maker\/npcs\/npc-[0-9a-f]{8}$/);
			await page.getByRole('heading', { name: 'Edit asset' }).waitFor();
			// The NPC's animation is its own: not in the animations list.
			await nav.getByRole('button', { name: 'Animations', exact: true }).click();
			await page.getByText('No assets found.').waitFor();

			await nav.getByRole('button', { name: 'Autotiles', exact: true }).click();
			await page.getByRole('button', { name: 'Create autotile' }).click();
			const autotileDialog = page.getByRole('dialog', { name: 'Create autotile' });
			await autotileDialog.locator('input[type=file]').setInputFiles(grass);
			await autotileDialog.getByRole('img', { name: 'Auto tileset preview' }).waitFor();
			await autotileDialog.getByRole('button', { name: 'Create autotile' }).click();
			await page.waitForURL(/\/asset-pack-maker\/autotiles\/autotile-[0-9a-f]{8}$/);
			expect(await page.getByRole('main').getByLabel('Autotile name').inputValue()).toBe('grass');

			await nav.getByRole('button', { name: /Images/ }).click();
			expect(await page.getByRole('list', { name: 'Assets' }).getByRole('button').allTextContents()).toEqual([
				expect.stringContaining('tree')
			]);
			for (const [label, count] of [
				['Images', 1],
				['NPCs', 1],
				['Autotiles', 1]
			] as const)
				expect(await nav.getByRole('button', { name: new RegExp(label) }).textContent()).toContain(
					String(count)
				);

			await waitForWorkspaceManifest(
				page,
				(manifest) => manifest?.assets.images.length === 1 && manifest.assets.autotiles.length === 1
			);
			const { assets } = (await readWorkspaceManifest(page)) as StoredManifest;
			const [animation] = assets.animations;
			expect(assets.images).toEqual([
				{
					id: expect.stringMatching(/^image-/),
					name: 'tree',
					url: expect.stringMatching(/^asset\/.*tree\.png$/)
				}
			]);
			expect(animation).toEqual({
				id: expect.stringMatching(/^animation-/),
				name: 'animation',
				url: expect.stringMatching(/^anim\//),
				frameWidth: 16,
				frameHeight: 16,
				frameRate: 4,
				margin: 0,
				spacing: 0
			});
			expect(assets.npcs).toEqual([
				expect.objectContaining({ name: 'Walker', key: 'walker', animations: [animation.id] })
			]);
			expect(assets.autotiles).toEqual([
				expect.objectContaining({
					name: 'grass',
					tileSize: 16,
					terrainSrc: expect.stringMatching(/^asset\/.*grass\.png$/),
					autoTilesetSrc: expect.stringMatching(/^autotile\//),
					terrainMode: 'wang'
				})
			]);
			for (const reference of [
				assets.images[0].url,
				animation.url,
				assets.autotiles[0].terrainSrc,
				assets.autotiles[0].autoTilesetSrc
			])
				expect(await workspaceHasAsset(page, reference as string)).toBe(true);
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});

	it('takes dropped and pasted files by the page rules, each refusal with its line', async () => {
		const { context, page, errors } = await session.newPage();
		/** Drops (or pastes) files made in the page onto the element of `selector`. */
		const send = (how: 'drop' | 'paste', selector: string, files: { name: string; type: string }[]) =>
			page.evaluate(
				({ how, selector, files }) => {
					const transfer = new DataTransfer();
					for (const file of files) transfer.items.add(new File(['x'], file.name, { type: file.type }));
					const target = document.querySelector(selector)!;
					if (how === 'paste') {
						target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true }));
						return;
					}
					for (const type of ['dragenter', 'dragover', 'drop'])
						target.dispatchEvent(
							new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true })
						);
				},
				{ how, selector, files }
			);
		const png = { name: 'tree.png', type: 'image/png' };
		try {
			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.getByLabel('Pack name').waitFor();
			await send('drop', 'main', [png]);
			await page.getByText('Import failed: select a .qmpack file.').waitFor();
			await send('drop', 'main', [{ name: 'Forest.qmpack', type: '' }]);
			const dialog = page.getByRole('dialog', { name: 'Import project' });
			expect(await dialog.getByTestId('chosen-pack').textContent()).toBe('Forest.qmpack');
			await dialog.getByRole('button', { name: 'Cancel' }).click();

			await page.getByRole('navigation').getByRole('button', { name: 'Images', exact: true }).click();
			await page.getByTestId('maker-drop-area').waitFor();
			// Files dragged over the list: the label beside the pointer, gone when the drag leaves.
			await page.evaluate(() => {
				const area = document.querySelector('[data-testid=maker-drop-area]')!;
				const transfer = new DataTransfer();
				transfer.items.add(new File(['x'], 'a.png', { type: 'image/png' }));
				for (const type of ['dragenter', 'dragover'])
					area.dispatchEvent(
						new DragEvent(type, {
							dataTransfer: transfer,
							bubbles: true,
							cancelable: true,
							clientX: 400,
							clientY: 300
						})
					);
			});
			const hint = page.getByText('Drop to add asset');
			expect(await hint.boundingBox()).toMatchObject({ x: 424, y: 300 });
			await page.evaluate(() =>
				document
					.querySelector('[data-testid=maker-drop-area]')!
					.dispatchEvent(new DragEvent('dragleave', { bubbles: true }))
			);
			await hint.waitFor({ state: 'detached' });
			await send('drop', '[data-testid=maker-drop-area]', [{ name: 'wind.ogg', type: 'audio/ogg' }]);
			await page.getByText('This category accepts image file only.').waitFor();

			// A paste while typing in the search field is the field's.
			await page.getByPlaceholder('Search assets').focus();
			await send('paste', 'input[placeholder="Search assets"]', [png, png]);
			await page.getByTestId('maker-drop-area').hover();
			await page.getByPlaceholder('Search assets').blur();
			await send('paste', 'body', [png, png, png]);
			await page.getByText('Only the first file was used.').waitFor();
			await expect
				.poll(() =>
					page.evaluate(async () => {
						const root = await navigator.storage.getDirectory();
						const dir = await (
							await root.getDirectoryHandle('qm-asset-pack-maker')
						).getDirectoryHandle('assets');
						const names: string[] = [];
						for await (const name of (await dir.getDirectoryHandle('asset')).keys()) names.push(name);
						return names;
					})
				)
				.toEqual([expect.stringMatching(/^[a-z0-9]+-tree\.png$/)]);
			expect(await page.getByText('Only the first file was used.').count()).toBe(1);
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});

	it('edits an imported NPC: a movement slot and the name (with its key) reach pack.json', async () => {
		const { context, page, errors } = await session.newPage();
		const zip = new JSZip();
		const strip = (red: number) => pngFrom(32, 16, (x) => [red, x * 8, 90, 255]);
		zip.file('Town/animations/walk-walk.png', strip(200));
		zip.file('Town/animations/idle-idle.png', strip(40));
		const animation = (id: string, name: string) => ({
			id,
			name,
			url: `animations/${id}-${id}.png`,
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		});
		zip.file(
			'Town/pack.json',
			JSON.stringify({
				formatVersion: 2,
				name: 'Town',
				assets: {
					images: [],
					animations: [animation('walk', 'Walk'), animation('idle', 'Idle')],
					audio: [],
					tilesets: [],
					autotiles: [],
					mapObjects: [],
					npcs: [{ id: 'npc-1', name: 'Guard', key: 'guard', description: '', animations: ['walk', 'idle'] }]
				}
			})
		);
		const packPath = join(folder, 'town.qmpack');
		await writeFile(packPath, await zip.generateAsync({ type: 'uint8array' }));
		try {
			await page.goto(`${session.baseUrl}/asset-pack-maker`);
			await page.getByRole('button', { name: 'Import', exact: true }).click();
			const dialog = page.getByRole('dialog', { name: 'Import project' });
			await dialog.locator('input[type=file]').setInputFiles(packPath);
			await dialog.getByRole('button', { name: 'Import project' }).click();
			await page.getByText('Project imported.').waitFor();

			await page.getByRole('navigation').getByRole('button', { name: /NPCs/ }).click();
			await page.getByRole('list', { name: 'Assets' }).getByRole('button', { name: /Guard/ }).click();
			await page.waitForURL('**/asset-pack-maker/npcs/npc-1');
			const editor = page.getByTestId('npc-editor');
			const animations = editor.getByTestId('editable-item-list').first();
			expect(await animations.locator('li').allTextContents()).toEqual([
				expect.stringContaining('Walk'),
				expect.stringContaining('Idle')
			]);
			const moveLeft = editor.getByLabel('Move Left');
			expect(await moveLeft.locator('option').allTextContents()).toEqual(['No animation', 'Walk', 'Idle']);
			await moveLeft.selectOption({ label: 'Walk' });
			await editor.getByPlaceholder('NPC name...').fill('Old Guard');
			await editor.getByPlaceholder('NPC name...').press('Tab');
			// "Add animations" opens the maker's create dialog with the movement roles: the new
			// animation joins the NPC's list and fills the slot its role names.
			const sheet = join(folder, 'stroll.png');
			await writeFile(
				sheet,
				pngFrom(32, 16, (x) => [x * 6, 200, 40, 255])
			);
			await editor.getByRole('button', { name: 'Add animations' }).click();
			const addDialog = page.getByRole('dialog', { name: 'Add sprite sheet' });
			await addDialog.locator('input[type=file]').setInputFiles(sheet);
			await addDialog.getByRole('button', { name: 'Replace asset' }).waitFor();
			await addDialog.getByRole('button', { name: /Define animations/ }).click();
			const runs = page.getByRole('dialog', { name: 'Define animations' });
			await runs.getByLabel('Name', { exact: true }).fill('stroll');
			await runs.getByLabel('Move direction').selectOption({ label: 'Walk right' });
			await runs.getByRole('button', { name: 'Create animations' }).click();
			await runs.waitFor({ state: 'hidden' });
			expect(await animations.locator('li').allTextContents()).toEqual([
				expect.stringContaining('Walk'),
				expect.stringContaining('Idle'),
				expect.stringContaining('stroll')
			]);
			expect(await editor.getByLabel('Move Right').locator('option:checked').textContent()).toBe('stroll');
			expect(page.url()).toMatch(/\/asset-pack-maker\/npcs\/npc-1$/);
			// The preview draws the slot's strip from the workspace.
			await editor
				.getByTestId('character-preview')
				.locator('[data-testid="animation-strip-preview"][style*="blob:"]')
				.waitFor();

			const slots = ['left', 'right', 'up', 'down', 'idleLeft', 'idleRight', 'idleUp', 'idleDown'];
			await waitForWorkspaceManifest(page, (manifest) => {
				const assets = manifest?.assets as
					{ npcs?: Record<string, unknown>[]; animations?: Record<string, unknown>[] } | undefined;
				const npc = assets?.npcs?.[0];
				const stroll = assets?.animations?.find((animation) => animation.name === 'stroll');
				const expected = {
					...Object.fromEntries(slots.map((slot) => [slot, ''])),
					left: 'walk',
					right: stroll?.id
				};
				return (
					typeof stroll?.id === 'string' &&
					npc?.name === 'Old Guard' &&
					npc.key === 'old_guard' &&
					JSON.stringify(npc.animations) === JSON.stringify(['walk', 'idle', stroll.id]) &&
					JSON.stringify(npc.animationSet) === JSON.stringify(expected)
				);
			});
			await page.screenshot({ path: join(tmpdir(), 'qm-maker-npc-editor.png'), fullPage: true });
			expect(await moveLeft.inputValue()).toBe('walk');
			expect(errors).toEqual([]);
		} finally {
			await context.close();
		}
	});
});
