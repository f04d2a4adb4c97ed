/* eslint-disable svelte/prefer-svelte-reactivity -- the kept events and id pools are private working state, never shown */
/**
 * The one clipboard of actions. A copy holds clones taken at once (fresh ids on every paste); a
 * cut holds the records themselves and moves them on its one paste.
 */
import { get } from 'svelte/store';
import {
	activeMap,
	activeMapObj,
	deepCopy,
	generateId,
	isConditionalAction,
	mapActions,
	mapStoryEvents,
	type ActionEntry,
	type Choice,
	type StoryEvent
} from '$model';
import {
	cloneActionsWithNewIds,
	collectAllActionIds,
	liveActionList,
	locateActionList,
	snapshotActionList,
	type ActionListSnapshot
} from './action-lists';
import { reinsertAsBefore, withoutIds } from './list-merge';

export type ClipboardMode = 'copy' | 'cut' | null;
export type PastePosition = 'before' | 'after';

/** What one paste changed, so that it can be taken back. */
interface PasteRecord {
	/** The ids of the actions the paste put into its list. */
	pastedIds: string[];
	/** Each action a cut took from its list, with that list as it was just before. */
	cutSources: (ActionListSnapshot & { actionId: string })[];
	/** Hidden events made for the choices of pasted copies. */
	createdEventIds: string[];
}

function choicesOf(action: ActionEntry): Choice[] {
	const choices = (action as { choices?: unknown }).choices;
	return action?.type === 'choicesAction' && Array.isArray(choices) ? (choices as Choice[]) : [];
}

/** Every action of the lists, nested ones included. */
function walk(list: readonly ActionEntry[], visit: (action: ActionEntry) => void): void {
	for (const action of list) {
		if (!action) continue;
		visit(action);
		if (isConditionalAction(action)) walk(action.actions, visit);
	}
}

function mapEvents(): StoryEvent[] {
	const events = get(activeMapObj)?.storyEvents;
	return Array.isArray(events) ? events : [];
}

export class ActionClipboard {
	items = $state.raw<ActionEntry[]>([]);
	mode = $state<ClipboardMode>(null);
	cutSourceIds = $state.raw<string[]>([]);
	lastPasteSnapshot = $state.raw<ActionListSnapshot | null>(null);
	/** Copies of the hidden events of copied choices, by the event id the choices name. */
	#hiddenEvents = new Map<string, StoryEvent>();
	#lastPaste: PasteRecord | null = null;

	copy(actions: readonly ActionEntry[]): void {
		this.items = cloneActionsWithNewIds(actions, collectAllActionIds());
		this.mode = 'copy';
		this.cutSourceIds = [];
		this.#hiddenEvents = new Map();
		this.#keepHiddenEvents(this.items);
	}

	cut(actions: readonly ActionEntry[]): void {
		this.items = [...actions];
		this.mode = 'cut';
		this.cutSourceIds = actions.map((action) => action.id);
		this.#hiddenEvents = new Map();
	}

	/** Inserts the clipboard into a list next to the target (at the end when the list lacks it). */
	paste(
		targetActionId: string,
		position: PastePosition,
		storyEventId = '',
		conditionalId = ''
	): { snapshot: ActionListSnapshot; count: number } | null {
		if (this.items.length === 0 || this.mode === null) return null;
		const mapId = get(activeMap) ?? undefined;
		const snapshot: ActionListSnapshot = {
			actions: snapshotActionList(storyEventId, conditionalId),
			storyEventId,
			conditionalId,
			mapId
		};
		const record: PasteRecord = { pastedIds: [], cutSources: [], createdEventIds: [] };
		if (this.mode === 'cut') {
			for (const id of this.cutSourceIds) {
				const source = locateActionList(id);
				if (!source) continue;
				record.cutSources.push({ ...source, mapId, actionId: id });
				mapActions.setActions(
					source.actions.filter((action) => action?.id !== id),
					source.storyEventId,
					source.conditionalId
				);
			}
		} else {
			const pool = collectAllActionIds();
			this.items = cloneActionsWithNewIds(this.items, pool);
			record.createdEventIds = this.#giveChoicesOwnEvents(this.items, pool);
		}
		// The list before the items were inserted, but after a cut left it (same list cut and pasted).
		const targetBefore = snapshotActionList(storyEventId, conditionalId);
		let previous = targetActionId;
		const inList = targetBefore.some((action) => action?.id === targetActionId);
		for (const item of this.items) {
			if (!inList) mapActions.insertAction(item, '', 'after', storyEventId, conditionalId);
			else if (position === 'before')
				mapActions.insertAction(item, targetActionId, 'before', storyEventId, conditionalId);
			else {
				mapActions.insertAction(item, previous, 'after', storyEventId, conditionalId);
				previous = item.id;
			}
		}
		record.pastedIds = this.items.map((item) => item.id);
		this.lastPasteSnapshot = snapshot;
		this.#lastPaste = record;
		const count = this.items.length;
		if (this.mode === 'cut') {
			this.cutSourceIds = [];
			this.mode = null;
		}
		return { snapshot, count };
	}

	/**
	 * Takes the last paste back: exactly the pasted actions leave the list they were pasted into
	 * (on the map they were pasted on), whatever else was done to that list since; actions a cut
	 * moved go back where they came from, as they are now (a moved action deleted since stays
	 * deleted); hidden events made for copies go.
	 */
	undoPaste(): void {
		const snapshot = this.lastPasteSnapshot;
		if (!snapshot) return;
		const record = this.#lastPaste;
		this.lastPasteSnapshot = null;
		this.#lastPaste = null;
		const pasted = new Set(record?.pastedIds ?? []);
		const target = liveActionList(snapshot);
		// The pasted records as the list holds them now (edited since, perhaps).
		const now = new Map(
			target.filter((action) => pasted.has(action?.id)).map((action) => [action.id, action])
		);
		mapActions.setActions(
			withoutIds(target, pasted),
			snapshot.storyEventId,
			snapshot.conditionalId,
			snapshot.mapId
		);
		for (const source of [...(record?.cutSources ?? [])].reverse()) {
			const action = now.get(source.actionId);
			if (!action) continue;
			mapActions.setActions(
				reinsertAsBefore(liveActionList(source), source.actions, [action]),
				source.storyEventId,
				source.conditionalId,
				source.mapId
			);
		}
		for (const eventId of record?.createdEventIds ?? []) mapStoryEvents.remove(eventId, snapshot.mapId);
	}

	clearCut(): void {
		if (this.mode !== 'cut') return;
		this.mode = null;
		this.cutSourceIds = [];
	}

	clearAll(): void {
		this.items = [];
		this.mode = null;
		this.cutSourceIds = [];
		this.lastPasteSnapshot = null;
		this.#hiddenEvents = new Map();
		this.#lastPaste = null;
	}

	/** Keeps copies of the hidden events the copied choices name, at any depth. */
	#keepHiddenEvents(list: readonly ActionEntry[]): void {
		const events = mapEvents();
		walk(list, (action) => {
			for (const choice of choicesOf(action)) {
				const id = choice?.storyEventId;
				if (!id || this.#hiddenEvents.has(id)) continue;
				const event = events.find((entry) => entry?.id === id);
				if (!event) continue;
				const copy = deepCopy(event);
				this.#hiddenEvents.set(id, copy);
				this.#keepHiddenEvents(Array.isArray(copy.actions) ? copy.actions : []);
			}
		});
	}

	/**
	 * Gives each choice of the pasted copies a new hidden event of its own (a copy of the one it
	 * named when copied, its actions with fresh ids); returns the new events' ids.
	 */
	#giveChoicesOwnEvents(list: readonly ActionEntry[], pool: Set<string>): string[] {
		const created: StoryEvent[] = [];
		const eventIds = new Set(mapEvents().map((event) => event?.id));
		const visit = (actions: readonly ActionEntry[]) =>
			walk(actions, (action) => {
				for (const choice of choicesOf(action)) {
					const kept = this.#hiddenEvents.get(choice?.storyEventId);
					if (!kept) continue;
					const event = deepCopy(kept);
					event.id = generateId('story-event', eventIds);
					eventIds.add(event.id);
					event.actions = cloneActionsWithNewIds(Array.isArray(kept.actions) ? kept.actions : [], pool);
					// Later pastes find the kept event under the new id too.
					this.#hiddenEvents.set(event.id, kept);
					choice.storyEventId = event.id;
					created.push(event);
					visit(event.actions);
				}
			});
		visit(list);
		const mapId = get(activeMap);
		for (const event of created) mapStoryEvents.insertAt(event, mapEvents().length, mapId);
		return created.map((event) => event.id);
	}
}

export const actionClipboard = new ActionClipboard();
