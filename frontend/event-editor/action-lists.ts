/**
 * Shared operations on the action lists of the active map: the id pool, cloning with fresh ids,
 * list snapshots, moving a selection and finding the list that holds an action.
 *
 * A list is addressed by a story event id (empty for the map's start list) and a conditional id
 * (empty for the top level; otherwise the conditional with that id anywhere inside the list).
 */
import { get } from 'svelte/store';
import {
	activeMap,
	activeMapObj,
	conditionalLevelOf,
	conditionalNestingLevels,
	currentStory,
	findAction,
	findActionParent,
	flattenActions,
	generateId,
	isConditionalAction,
	mapStoryEvents,
	type Action,
	type ActionEntry,
	type StoryEvent,
	type StoryMap
} from '$model';
import { maxConditionalNesting } from '$model/limits';
import { getActionDefinition } from '$runtime/actions/registry';
import type { ActionAddContext } from '$runtime/actions/types';

export interface ActionListAddress {
	storyEventId: string;
	conditionalId: string;
}

/** One list and what it held; the records themselves, not copies. */
export interface ActionListSnapshot extends ActionListAddress {
	actions: ActionEntry[];
	/** The map the list belongs to; absent means the active map. */
	mapId?: string;
}

export type MoveDirection = 'up' | 'down';

function currentMap(): StoryMap | undefined {
	return get(activeMapObj);
}

function eventsOf(map: StoryMap | undefined): StoryEvent[] {
	return Array.isArray(map?.storyEvents) ? map.storyEvents.filter(Boolean) : [];
}

function listOf(value: unknown): ActionEntry[] {
	return Array.isArray(value) ? (value as ActionEntry[]) : [];
}

/** Ids of every action of the active map, nested ones included: the pool fresh ids avoid. */
export function collectAllActionIds(): Set<string> {
	return new Set(
		flattenActions(currentMap())
			.map((action) => action?.id)
			.filter((id): id is string => typeof id === 'string')
	);
}

/** Ids of every action and every story event of the active map. */
export function collectAllMapIds(): Set<string> {
	const ids = collectAllActionIds();
	for (const event of eventsOf(currentMap())) if (typeof event.id === 'string') ids.add(event.id);
	return ids;
}

function parameterIds(type: string, read: (action: Action) => unknown): string[] {
	const ids: string[] = [];
	for (const action of flattenActions(currentMap())) {
		if (isConditionalAction(action) || action?.type !== type) continue;
		const id = read(action as Action);
		if (typeof id === 'string' && id) ids.push(id);
	}
	return ids;
}

/**
 * Runs the `onAdd` hook of a built-in action's definition, drawing its fresh ids against the pool
 * (each drawn id joins the pool). Conditionals and plug-in actions are left alone.
 */
export function runActionOnAdd(action: ActionEntry, pool: Set<string>): void {
	if (isConditionalAction(action) || typeof action?.type !== 'string') return;
	const onAdd = getActionDefinition(action.type)?.onAdd;
	if (!onAdd) return;
	onAdd({ action: action as Action, ...actionAddContext(pool) });
}

/**
 * What `onAdd` hooks are given besides the action: fresh ids drawn against the pool (each drawn id
 * joins it), the active map's story events, and the instance ids its actions already give out.
 */
export function actionAddContext(pool: Set<string>): Omit<ActionAddContext, 'action'> {
	return {
		makeId(prefix, usedIds) {
			const id = generateId(prefix, new Set([...usedIds, ...pool]));
			pool.add(id);
			return id;
		},
		mapStoryEvents: {
			add: (mapId, options) => mapStoryEvents.add(mapId, options),
			addStoryEventActions: () => mapStoryEvents.addStoryEventActions()
		},
		activeMapId: get(activeMap),
		inGameCharacterIds: parameterIds('spawnNPCAction', (a) => a.inGameCharacterId),
		inGameImageIds: parameterIds(
			'showImageAction',
			(a) => (a.imageProperties as { inGameImageId?: unknown } | undefined)?.inGameImageId
		)
	};
}

/** A deep copy with a fresh id (and fresh instance ids), nested actions included. */
export function cloneActionWithNewIds<T extends ActionEntry>(action: T, pool: Set<string>): T {
	const copy = JSON.parse(JSON.stringify(action)) as T;
	copy.id = generateId('', pool);
	pool.add(copy.id);
	if (isConditionalAction(copy)) {
		copy.actions = copy.actions.map((child) => cloneActionWithNewIds(child, pool));
	} else {
		runActionOnAdd(copy, pool);
	}
	return copy;
}

export function cloneActionsWithNewIds(list: readonly ActionEntry[], pool: Set<string>): ActionEntry[] {
	return list.map((action) => cloneActionWithNewIds(action, pool));
}

/** The live array of a list of the given map (the active one by default), or undefined. */
export function resolveActionList(
	storyEventId: string,
	conditionalId: string,
	map: StoryMap | undefined = currentMap()
): ActionEntry[] | undefined {
	if (!map) return undefined;
	const base = storyEventId
		? listOf(eventsOf(map).find((event) => event.id === storyEventId)?.actions)
		: listOf(map.initialActions);
	if (!conditionalId) return base;
	const conditional = findAction(base, conditionalId);
	return isConditionalAction(conditional) ? conditional.actions : undefined;
}

/** What the editor says when an addition would nest conditionals past the limit. */
export const nestingLimitText = `Conditionals can't be nested more than ${maxConditionalNesting} levels deep.`;

/**
 * Whether the entries can go into the addressed list of the active map without nesting
 * conditionals deeper than a story may (a deeper story is refused when it is opened).
 */
export function fitsNestingLimit(
	storyEventId: string,
	conditionalId: string,
	entries: readonly unknown[],
	map: StoryMap | undefined = currentMap()
): boolean {
	if (!map) return true;
	const base = storyEventId
		? listOf(eventsOf(map).find((event) => event.id === storyEventId)?.actions)
		: listOf(map.initialActions);
	const level = Math.max(0, conditionalLevelOf(base, conditionalId));
	return level + conditionalNestingLevels(entries) <= maxConditionalNesting;
}

/** The addressed list as the story holds it now on the snapshot's map (the active one without a map id). */
export function liveActionList(address: ActionListAddress & { mapId?: string }): ActionEntry[] {
	const map = address.mapId
		? currentStory().maps?.find((entry) => entry?.id === address.mapId)
		: currentMap();
	return [...(resolveActionList(address.storyEventId, address.conditionalId, map) ?? [])];
}

/** A copy of the addressed list of the active map (empty when the event or conditional is missing). */
export function snapshotActionList(storyEventId: string, conditionalId: string): ActionEntry[] {
	return [...(resolveActionList(storyEventId, conditionalId) ?? [])];
}

export function sameActionIdOrder(a: readonly ActionEntry[], b: readonly ActionEntry[]): boolean {
	return a.length === b.length && a.every((action, index) => action?.id === b[index]?.id);
}

/**
 * The list with every selected action moved one place up or down past an unselected neighbour;
 * null when nothing moves. A contiguous block moves as a whole; an action at the edge stays.
 */
export function moveSelectedActions(
	actions: readonly ActionEntry[],
	selectedIds: ReadonlySet<string> | readonly string[],
	direction: MoveDirection
): ActionEntry[] | null {
	const selected = new Set(selectedIds);
	if (selected.size === 0) return null;
	const list = [...actions];
	const isSelected = (index: number) => selected.has(list[index]?.id);
	let moved = false;
	if (direction === 'up') {
		for (let i = 1; i < list.length; i++) {
			if (isSelected(i) && !isSelected(i - 1)) {
				[list[i - 1], list[i]] = [list[i], list[i - 1]];
				moved = true;
			}
		}
	} else {
		for (let i = list.length - 2; i >= 0; i--) {
			if (isSelected(i) && !isSelected(i + 1)) {
				[list[i + 1], list[i]] = [list[i], list[i + 1]];
				moved = true;
			}
		}
	}
	return moved ? list : null;
}

export function canMoveSelectedActions(
	actions: readonly ActionEntry[],
	selectedIds: ReadonlySet<string> | readonly string[],
	direction: MoveDirection
): boolean {
	return moveSelectedActions(actions, selectedIds, direction) !== null;
}

export interface LocatedActionList extends ActionListAddress {
	actions: ActionEntry[];
}

/** The list that directly holds an action: the start list first, then each story event in order. */
export function locateActionList(actionId: string): LocatedActionList | null {
	const map = currentMap();
	if (!map || !actionId) return null;
	const sources: [string, ActionEntry[]][] = [
		['', listOf(map.initialActions)],
		...eventsOf(map).map((event): [string, ActionEntry[]] => [event.id, listOf(event.actions)])
	];
	for (const [storyEventId, list] of sources) {
		const found = findActionParent(list, actionId);
		if (!found) continue;
		const actions = resolveActionList(storyEventId, found.conditionalId, map) ?? [];
		return { storyEventId, conditionalId: found.conditionalId, actions: [...actions] };
	}
	return null;
}

/** An action of the active map by id, at any depth. */
export function findMapAction(actionId: string): ActionEntry | undefined {
	return flattenActions(currentMap()).find((action) => action?.id === actionId);
}
