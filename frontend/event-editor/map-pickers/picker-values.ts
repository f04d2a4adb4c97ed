/** Reading stored picker values: anything that is not the expected shape counts as unset. */
import type { CircleArea, Point, RectangleArea } from './area-geometry';

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
	return typeof value === 'number' && Number.isFinite(value);
}

export function asPoint(value: unknown): Point | null {
	return isRecord(value) && finite(value.x) && finite(value.y) ? { x: value.x, y: value.y } : null;
}

export function asRectangle(value: unknown): RectangleArea | null {
	if (!isRecord(value) || !finite(value.x) || !finite(value.y)) return null;
	if (!finite(value.width) || !finite(value.height)) return null;
	return { x: value.x, y: value.y, width: value.width, height: value.height };
}

export function asCircle(value: unknown): CircleArea | null {
	if (!isRecord(value) || !finite(value.x) || !finite(value.y) || !finite(value.radius)) return null;
	return { x: value.x, y: value.y, radius: value.radius };
}

export function asPath(value: unknown): Point[] {
	return Array.isArray(value) ? value.map(asPoint).filter((point): point is Point => point !== null) : [];
}

export interface MapAndPosition {
	mapId: string;
	position?: Point;
}

export function asMapAndPosition(value: unknown): MapAndPosition {
	if (!isRecord(value)) return { mapId: '' };
	const mapId = typeof value.mapId === 'string' ? value.mapId : '';
	const position = asPoint(value.position);
	return position ? { mapId, position } : { mapId };
}

export interface NpcArea {
	inMapNpcId: string;
	xOffset: number;
	yOffset: number;
	radius: number;
}

export function asNpcArea(value: unknown): NpcArea | null {
	if (!isRecord(value) || typeof value.inMapNpcId !== 'string' || !value.inMapNpcId) return null;
	return {
		inMapNpcId: value.inMapNpcId,
		xOffset: finite(value.xOffset) ? value.xOffset : 0,
		yOffset: finite(value.yOffset) ? value.yOffset : 0,
		radius: finite(value.radius) ? value.radius : 16
	};
}
