import { describe, expect, it } from 'vitest';
import { CircleDrag, RectangleDrag } from './area-drag';
import { circleResizeCursor, rectangleBounds, rectangleHandleAt, resizeRectangle } from './area-geometry';
import { npcAreaForChoice, npcAreaFromCircle, npcBase } from './npc-area';
import type { StoryMap } from '$model';

describe('rectangle areas', () => {
	it('a press without movement in drawing mode gives a 4 x 4 area whose top-left is the press point', () => {
		const drag = new RectangleDrag();
		drag.setDrawing(true);
		const pressed = drag.press(null, { x: 40, y: 60 });
		expect(pressed).toMatchObject({ consumed: true, area: { x: 42, y: 62, width: 4, height: 4 } });
		const released = drag.release(pressed.area, { x: 40, y: 60 });
		expect(released).toMatchObject({
			consumed: true,
			ended: true,
			area: { x: 42, y: 62, width: 4, height: 4 }
		});
		expect(drag.drawing).toBe(false);
	});

	it('drawing spans the two corners in any direction', () => {
		const drag = new RectangleDrag();
		drag.setDrawing(true);
		const { area } = drag.press(null, { x: 100, y: 100 });
		expect(drag.move(area, { x: 60, y: 130 }).area).toEqual({ x: 80, y: 115, width: 40, height: 30 });
	});

	it('dragging the right edge of a 10 px rectangle past its left edge stops at width 4', () => {
		const area = { x: 105, y: 100, width: 10, height: 10 };
		const drag = new RectangleDrag();
		expect(drag.press(area, { x: 110, y: 100 }).consumed).toBe(true);
		const moved = drag.move(area, { x: 50, y: 100 }).area!;
		expect(rectangleBounds(moved)).toEqual({ left: 100, top: 95, right: 104, bottom: 105 });
		expect(resizeRectangle(area, 'nw', { x: 200, y: 200 })).toEqual({ x: 108, y: 103, width: 4, height: 4 });
	});

	it('moves by the press offset; a press outside is not consumed', () => {
		const area = { x: 50, y: 50, width: 20, height: 20 };
		const drag = new RectangleDrag();
		expect(drag.press(area, { x: 100, y: 100 })).toEqual({ consumed: false, area });
		expect(drag.move(area, { x: 101, y: 100 }).consumed).toBe(false);
		expect(drag.release(area, { x: 100, y: 100 }).consumed).toBe(false);
		expect(drag.press(area, { x: 52, y: 48 }).consumed).toBe(true);
		expect(drag.cursor(area, { x: 52, y: 48 })).toBe('grabbing');
		expect(drag.release(area, { x: 72, y: 58 })).toMatchObject({ area: { x: 70, y: 60 }, ended: true });
		expect(new RectangleDrag().press(null, { x: 1, y: 1 }).consumed).toBe(false);
	});

	it.each([
		[{ x: 40, y: 40 }, 'nw', 'nwse-resize'],
		[{ x: 60, y: 37 }, 'ne', 'nesw-resize'],
		[{ x: 44, y: 63 }, 'sw', 'nesw-resize'],
		[{ x: 50, y: 36 }, 'n', 'ns-resize'],
		[{ x: 50, y: 64 }, 's', 'ns-resize'],
		[{ x: 36, y: 50 }, 'w', 'ew-resize'],
		[{ x: 64, y: 50 }, 'e', 'ew-resize'],
		[{ x: 50, y: 50 }, null, 'grab'],
		[{ x: 65, y: 50 }, null, 'default'],
		[{ x: 50, y: 30 }, null, 'default']
	] as const)('a pointer at %o is on handle %s with cursor %s', (point, handle, cursor) => {
		const area = { x: 50, y: 50, width: 20, height: 20 };
		expect(rectangleHandleAt(area, point)).toBe(handle);
		expect(new RectangleDrag().cursor(area, point)).toBe(cursor);
	});
});

describe('circle areas', () => {
	const area = { x: 100, y: 100, radius: 20 };

	it('a press without movement in drawing mode gives radius 8 at the press point', () => {
		const drag = new CircleDrag();
		drag.setDrawing(true);
		const pressed = drag.press(null, { x: 30, y: 30 });
		expect(drag.release(pressed.area, { x: 30, y: 30 })).toMatchObject({
			consumed: true,
			area: { x: 30, y: 30, radius: 8 }
		});
	});

	it('3 px inside the edge resizes, 5 px inside moves', () => {
		const resize = new CircleDrag();
		expect(resize.press(area, { x: 117, y: 100 }).consumed).toBe(true);
		expect(resize.move(area, { x: 130, y: 100 }).area).toEqual({ x: 100, y: 100, radius: 30 });
		expect(resize.release(area, { x: 102, y: 100 }).area).toEqual({ x: 100, y: 100, radius: 8 });

		const move = new CircleDrag();
		expect(move.press(area, { x: 115, y: 100 }).consumed).toBe(true);
		const moved = move.move(area, { x: 125, y: 110 }).area!;
		expect(moved).toEqual({ x: 110, y: 110, radius: 20 });
		// The release keeps the centre where the last move put it.
		expect(move.release(moved, { x: 400, y: 400 }).area).toEqual(moved);
		expect(new CircleDrag().press(area, { x: 130, y: 100 }).consumed).toBe(false);
	});

	it.each([
		[0, 'ew-resize'],
		[45, 'nwse-resize'],
		[90, 'ns-resize'],
		[135, 'nesw-resize'],
		[180, 'ew-resize'],
		[225, 'nwse-resize'],
		[270, 'ns-resize'],
		[315, 'nesw-resize'],
		[340, 'ew-resize']
	])('at %i degrees the resize cursor is %s', (degrees, cursor) => {
		const radians = (degrees * Math.PI) / 180;
		expect(circleResizeCursor({ x: 0, y: 0 }, { x: Math.cos(radians) * 10, y: Math.sin(radians) * 10 })).toBe(
			cursor
		);
	});

	it('hover cursors: edge, inside, outside', () => {
		const drag = new CircleDrag();
		expect(drag.cursor(area, { x: 100, y: 121 })).toBe('ns-resize');
		expect(drag.cursor(area, { x: 100, y: 100 })).toBe('grab');
		expect(drag.cursor(area, { x: 200, y: 100 })).toBe('default');
		drag.setDrawing(true);
		expect(drag.cursor(area, { x: 200, y: 100 })).toBe('crosshair');
	});
});

describe('NPC areas', () => {
	const map = {
		initialActions: [
			{
				id: 'spawn',
				type: 'spawnNPCAction',
				inGameCharacterId: 'n1',
				characterId: 'c1',
				position: { x: 100 },
				faceDirection: 'left'
			}
		],
		storyEvents: []
	} as unknown as StoryMap;

	it('choosing an NPC keeps the offsets and lifts a small radius to 8', () => {
		expect(npcAreaForChoice({ inMapNpcId: 'old', xOffset: 5, yOffset: -3, radius: 2 }, 'n1')).toEqual({
			inMapNpcId: 'n1',
			xOffset: 5,
			yOffset: -3,
			radius: 8
		});
		expect(npcAreaForChoice(null, 'n1')).toEqual({ inMapNpcId: 'n1', xOffset: 0, yOffset: 0, radius: 16 });
	});

	it('is centred on where an earlier action moved the NPC, else on its spawn', () => {
		expect(npcBase(map, null, 'n1')).toMatchObject({ x: 100, y: 0, facing: 'left', characterId: 'c1' });
		expect(
			npcBase(map, { npcs: { n1: { x: 300, y: 40, characterId: 'c1', faceDirection: 'up' } } }, 'n1')
		).toMatchObject({ x: 300, y: 40, facing: 'up' });
		expect(npcBase(map, null, 'n2')).toBeUndefined();
		expect(npcAreaFromCircle({ x: 300, y: 40 }, 'n1', { x: 310, y: 30, radius: 4 })).toEqual({
			inMapNpcId: 'n1',
			xOffset: 10,
			yOffset: -10,
			radius: 8
		});
	});
});
