import type Phaser from 'phaser';
import { parseTerrainTileId, type TerrainCell } from '$model';
import type { MapSceneLike } from '../scene-types';

/** The half-transparent stamp under the pointer of the tile-draw tool. */
export class StampPreview {
	private images: Phaser.GameObjects.Image[] = [];

	constructor(readonly scene: MapSceneLike) {}

	show(tileX: number, tileY: number, stamp: (TerrainCell | null)[][]): void {
		this.hide();
		const size = this.scene.map?.tileSize ?? 0;
		if (!this.scene.add || !size) return;
		stamp.forEach((row, r) =>
			row.forEach((cell, c) => {
				if (!cell) return;
				const tile = parseTerrainTileId(cell);
				if (!tile.valid || !this.scene.textures.exists(tile.tilesetId)) return;
				// The image is placed so that the cropped tile lands on its cell.
				const image = this.scene.add
					.image(size * (tileX + c - tile.tileX), size * (tileY + r - tile.tileY), tile.tilesetId)
					.setOrigin(0, 0)
					.setCrop(tile.tileX * size, tile.tileY * size, size, size)
					.setAlpha(0.5)
					.setDepth(100);
				this.images.push(image);
			})
		);
	}

	hide(): void {
		for (const image of this.images) image.destroy();
		this.images = [];
	}

	get shown(): number {
		return this.images.length;
	}
}
