import Phaser from 'phaser';

/** Colour of the pickers' markers. */
export const highlightColor = 0xffff00;
const markerDepth = 1000000;

/** An unfilled square with a 1 px highlight stroke, centred on a point. */
export class IndicatorRectangle extends Phaser.GameObjects.Rectangle {
	constructor(scene: Phaser.Scene, x = 100000, y = 100000, size = 16) {
		super(scene, x, y, size, size);
		this.setFillStyle();
		this.setStrokeStyle(1, highlightColor);
		this.setDepth(markerDepth);
		scene.add.existing(this);
	}
}

/** A cross of two 20 px diagonals at a point. */
export class PositionMarker extends Phaser.GameObjects.Graphics {
	constructor(scene: Phaser.Scene, x = 100000, y = 100000) {
		super(scene, { x, y });
		this.setDepth(markerDepth);
		this.lineStyle(1, highlightColor, 1);
		this.lineBetween(-10, -10, 10, 10);
		this.lineBetween(10, -10, -10, 10);
		scene.add.existing(this);
	}

	getCenter(): { x: number; y: number } {
		return { x: this.x, y: this.y };
	}
}
