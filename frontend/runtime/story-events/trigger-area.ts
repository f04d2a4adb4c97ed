/**
 * Where a story event trigger sits and when the player is inside it. No game framework here: the
 * triggers and the Add event routine use these, and so may the editor.
 */

/** The area of a trigger: `x`, `y` is the centre; with `radius` it is a circle around that centre. */
export interface TriggerArea {
	x: number;
	y: number;
	width: number;
	height: number;
	radius?: number;
}

/** An Add event action's NPC area once it names an NPC: offsets from the NPC and a radius. */
export interface NpcTriggerArea {
	inMapNpcId: string;
	xOffset: number;
	yOffset: number;
	radius: number;
}

/** Where a trigger of an NPC area that no NPC has claimed yet waits: far outside any map. */
export const farAwayPosition = Object.freeze({ x: 100000, y: 100000 });

/** An axis-aligned box by its top-left corner. */
export interface Bounds {
	x: number;
	y: number;
	width: number;
	height: number;
}

const finiteOr = (value: unknown, fallback: number): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** A size or radius as a trigger uses it: its magnitude, at least 1. */
export const triggerExtent = (value: unknown, fallback: number): number =>
	Math.max(1, Math.abs(finiteOr(value, fallback)));

/** The NPC area of an action, or null when it names no NPC. */
export function normaliseNpcArea(given: unknown): NpcTriggerArea | null {
	const area = given as Partial<Record<keyof NpcTriggerArea, unknown>> | null | undefined;
	if (!area || typeof area !== 'object' || typeof area.inMapNpcId !== 'string' || !area.inMapNpcId)
		return null;
	return {
		inMapNpcId: area.inMapNpcId,
		xOffset: finiteOr(area.xOffset, 0),
		yOffset: finiteOr(area.yOffset, 0),
		radius: triggerExtent(area.radius, 16)
	};
}

export interface TriggerAreaRequest {
	triggerType: unknown;
	isNpcPosition: boolean;
	staticArea: unknown;
	npcArea: NpcTriggerArea | null;
	fallbackPosition: { x: number; y: number };
}

/**
 * The area a touch or interact trigger starts with; null for any other trigger type and for a
 * static position without a rectangle. An NPC area starts at the fallback position: its follow
 * step moves it onto the NPC.
 */
export function resolveTriggerArea(request: TriggerAreaRequest): TriggerArea | null {
	const { triggerType, isNpcPosition, staticArea, npcArea, fallbackPosition } = request;
	if (triggerType !== 'touch' && triggerType !== 'interact') return null;
	if (isNpcPosition) {
		const radius = triggerExtent(npcArea?.radius, 16);
		return { x: fallbackPosition.x, y: fallbackPosition.y, width: radius * 2, height: radius * 2, radius };
	}
	const area = staticArea as Partial<Record<keyof Bounds, unknown>> | null | undefined;
	if (!area || typeof area !== 'object') return null;
	return {
		x: finiteOr(area.x, 0),
		y: finiteOr(area.y, 0),
		width: triggerExtent(area.width, 1),
		height: triggerExtent(area.height, 1)
	};
}

/** The shape a trigger tests: its centre, size and, in circle mode, its radius. */
export interface TriggerShape {
	x: number;
	y: number;
	width: number;
	height: number;
	radius: number;
	useCircleRange: boolean;
}

/**
 * Whether the player's bounds reach the trigger. Rectangle mode: the two boxes intersect, edges
 * that only touch included. Circle mode: the point of the player's bounds nearest the centre lies
 * within the radius.
 */
export function boundsInRange(player: Bounds, trigger: TriggerShape): boolean {
	if (trigger.useCircleRange) {
		const nearestX = Math.min(Math.max(trigger.x, player.x), player.x + player.width);
		const nearestY = Math.min(Math.max(trigger.y, player.y), player.y + player.height);
		const dx = nearestX - trigger.x;
		const dy = nearestY - trigger.y;
		return dx * dx + dy * dy <= trigger.radius * trigger.radius;
	}
	const left = trigger.x - trigger.width / 2;
	const top = trigger.y - trigger.height / 2;
	return (
		player.x <= left + trigger.width &&
		left <= player.x + player.width &&
		player.y <= top + trigger.height &&
		top <= player.y + player.height
	);
}
