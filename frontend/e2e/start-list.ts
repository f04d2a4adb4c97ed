/**
 * The map's start list in the editor, driven as a user would: an action added through the picker,
 * a position picked on the map; and the NPCs the playing game shows.
 */
import type { Page } from 'playwright-core';

/** The start list's "+ Action..." → the picker → the action of that type; its page opens. */
export async function addStartAction(page: Page, search: string, type: string) {
	await page.getByTestId('add-action-buttons').last().getByRole('button', { name: '+ Action...' }).click();
	const picker = page.getByRole('dialog', { name: 'Add game action' });
	await picker.getByPlaceholder('Search actions...').waitFor();
	await page.keyboard.type(search);
	await picker.locator(`[data-action-type="${type}"]`).click();
	await page.getByTestId('action-parameter-form').waitFor();
}

/** Picks a position on the map for the form's "Set position" button. */
export async function setPosition(page: Page, tile: { x: number; y: number }) {
	const form = page.getByTestId('action-parameter-form');
	await form.getByRole('button', { name: 'Set position' }).click();
	await form.getByText('Click in map to set position').waitFor();
	const point = await page.evaluate(`(${tileToViewport})(${tile.x}, ${tile.y})`);
	await page.mouse.click((point as { x: number }).x, (point as { y: number }).y);
	await form.getByRole('button', { name: 'Set position' }).waitFor();
}

export const tileToViewport = `
(x, y) => {
	const scene = window.__qmActiveMap.scene;
	const camera = scene.cameras.main;
	const world = camera.getWorldPoint(0, 0);
	const size = scene.map.tileSize;
	const canvas = scene.game.canvas;
	const rect = canvas.getBoundingClientRect();
	const sx = ((x + 0.5) * size - world.x) * camera.zoom;
	const sy = ((y + 0.5) * size - world.y) * camera.zoom;
	return { x: rect.left + (sx * rect.width) / canvas.width, y: rect.top + (sy * rect.height) / canvas.height };
}`;

/** The spawned NPC sprites of the playing game's shown map: position, texture and animation. */
export function playingNpcs(page: Page) {
	return page.evaluate(() => {
		type Sprite = {
			inGameCharacterId?: string;
			x: number;
			texture: { key: string };
			anims: { currentAnim: { key: string } | null; isPlaying: boolean };
		};
		const game = (
			window as unknown as {
				game?: {
					scene: {
						getScenes(active: boolean): { map?: unknown; sys: { displayList?: { list: Sprite[] } } }[];
					};
				};
			}
		).game;
		const scene = game?.scene.getScenes(true).find((entry) => entry.map && entry.sys.displayList);
		return (scene?.sys.displayList?.list ?? [])
			.filter((sprite) => typeof sprite.inGameCharacterId === 'string')
			.map((sprite) => ({
				x: Math.round(sprite.x),
				texture: sprite.texture.key,
				animation: sprite.anims.currentAnim?.key ?? null,
				playing: sprite.anims.isPlaying
			}));
	});
}
