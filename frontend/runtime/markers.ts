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

/** Half the size of a path's point dot and the radius of the circle round its start, in world pixels. */
export const pathDotRadius = 3;
export const pathStartRadius = 8;

/**
 * A path of points: a line from each point to the next, a dot on every point and a circle round
 * the first (where the path starts). Points that are not finite numbers are left out.
 */
export class PathPreview extends Phaser.GameObjects.Graphics {
	constructor(scene: Phaser.Scene, points: readonly { x: number; y: number }[] = []) {
		super(scene);
		this.setDepth(markerDepth);
		scene.add.existing(this);
		this.setPath(points);
	}

	setPath(points: readonly { x: number; y: number }[]): this {
		this.clear();
		const path = points.filter((point) => Number.isFinite(point?.x) && Number.isFinite(point?.y));
		if (path.length === 0) return this;
		this.lineStyle(2, highlightColor, 1);
		for (let i = 1; i < path.length; i++)
			this.lineBetween(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
		this.fillStyle(highlightColor, 1);
		for (const point of path) this.fillCircle(point.x, point.y, pathDotRadius);
		this.strokeCircle(path[0].x, path[0].y, pathStartRadius);
		return this;
	}
}
