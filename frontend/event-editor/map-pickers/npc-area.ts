/** Where an NPC area sits: the NPC's position at the edited action, plus the area's offsets. */
import { flattenActions, isConditionalAction, type Action, type StoryMap } from '$model';
import type { PreviewPositions } from '$runtime/scene-seams';
import { minCircleRadius, type CircleArea, type Point } from './area-geometry';
import type { NpcArea } from './picker-values';

export interface NpcBase extends Point {
	facing?: string;
	characterId: string;
	spawnActionId: string;
}

/** The spawn action of the map that places the NPC with that in-game id. */
export function spawnActionOf(
	map: StoryMap | null | undefined,
	inGameCharacterId: string
): Action | undefined {
	if (!inGameCharacterId) return undefined;
	return flattenActions(map).find(
		(entry): entry is Action =>
			!isConditionalAction(entry) &&
			entry?.type === 'spawnNPCAction' &&
			entry.inGameCharacterId === inGameCharacterId
	);
}

function number(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * The NPC's base: where the previews put it at the edited action when they know both coordinates,
 * else where its spawn action places it; undefined when no spawn action places it.
 */
export function npcBase(
	map: StoryMap | null | undefined,
	previews: PreviewPositions | null,
	inGameCharacterId: string
): NpcBase | undefined {
	const spawn = spawnActionOf(map, inGameCharacterId);
	if (!spawn) return undefined;
	const entry = previews?.npcs?.[inGameCharacterId];
	const spawnPosition = (spawn.position ?? {}) as { x?: unknown; y?: unknown };
	const known = typeof entry?.x === 'number' && typeof entry?.y === 'number';
	const facing =
		entry?.faceDirection || (typeof spawn.faceDirection === 'string' ? spawn.faceDirection : undefined);
	return {
		x: known ? entry!.x! : number(spawnPosition.x),
		y: known ? entry!.y! : number(spawnPosition.y),
		facing,
		characterId: typeof spawn.characterId === 'string' ? spawn.characterId : '',
		spawnActionId: spawn.id
	};
}

export function npcAreaCircle(base: Point, area: NpcArea): CircleArea {
	return {
		x: base.x + area.xOffset,
		y: base.y + area.yOffset,
		radius: Math.max(minCircleRadius, Math.abs(area.radius))
	};
}

/** A circle edited on the map, back as offsets from the base. */
export function npcAreaFromCircle(base: Point, inMapNpcId: string, circle: CircleArea): NpcArea {
	return {
		inMapNpcId,
		xOffset: circle.x - base.x,
		yOffset: circle.y - base.y,
		radius: Math.max(minCircleRadius, Math.abs(circle.radius))
	};
}

/** Choosing an NPC keeps the offsets and lifts the radius to at least 8 (16 when there was none). */
export function npcAreaForChoice(old: unknown, inMapNpcId: string): NpcArea {
	const record = (typeof old === 'object' && old !== null ? old : {}) as Record<string, unknown>;
	const radius = typeof record.radius === 'number' && Number.isFinite(record.radius) ? record.radius : 16;
	return {
		inMapNpcId,
		xOffset: number(record.xOffset),
		yOffset: number(record.yOffset),
		radius: Math.max(minCircleRadius, Math.abs(radius || 16))
	};
}
