/**
 * The drag state of one action list: reordering rows (alone or the selection as a group) through
 * the drag library's consider and finalize events, and selecting runs of rows by sweeping the
 * pointer over them. Every drop that changes the order is one entry of the structural undo history.
 */
import { SvelteSet } from 'svelte/reactivity';
import { TRIGGERS, type DndEvent } from 'svelte-dnd-action';
import type { ActionEntry } from '$model';
import { sameActionIdOrder, type ActionListSnapshot } from './action-lists';
import { actionSelection } from './action-selection.svelte';
import { actionUndoManager } from './action-undo.svelte';
import {
	dropBeyondEnds,
	dropZoneType,
	finalizeDragOrder,
	moveGroupToEnd,
	groupedDragIds,
	groupPreview,
	groupRecords,
	isShadowItem,
	renderGroupCard
} from './drag-group';

export type ActionDndEvent = CustomEvent<DndEvent<ActionEntry>>;

export class ActionListDragController {
	/** The list as it was when the current drag began, or null. */
	dragStartSnapshot = $state.raw<ActionListSnapshot | null>(null);
	/** The ids dragged as a group (empty unless two or more are dragged). */
	readonly activeGroupedDragIds = new SvelteSet<string>();
	/** The row a pointer sweep began on, or null. */
	dragSelectStartId = $state<string | null>(null);
	/** Whether the sweep entered another row. */
	dragSelectMoved = $state(false);
	/** Set after a sweep so that the click ending it does not change the selection again. */
	suppressNextDragSelectClick = $state(false);

	/** Where the pointer was last seen during the current drag (viewport pixels). */
	#pointer: { x: number; y: number } | null = null;
	#stopTracking: (() => void) | null = null;

	readonly #getActions: () => readonly ActionEntry[];
	readonly #setActions: (actions: ActionEntry[]) => void;
	readonly #getStoryEventId: () => string;
	readonly #getConditionalId: () => string;

	constructor(
		getActions: () => readonly ActionEntry[],
		setActions: (actions: ActionEntry[]) => void,
		getStoryEventId: () => string,
		getConditionalId: () => string
	) {
		this.#getActions = getActions;
		this.#setActions = setActions;
		this.#getStoryEventId = getStoryEventId;
		this.#getConditionalId = getConditionalId;
	}

	/** The zone type of the list: only its own rows can be dropped into it. */
	get dropZone(): string {
		return dropZoneType(this.#getStoryEventId(), this.#getConditionalId());
	}

	/** The list as the drag found it while a drag runs, else the list's current actions. */
	get dragSourceActions(): readonly ActionEntry[] {
		return this.dragStartSnapshot?.actions ?? this.#getActions();
	}

	/** The ids of the list in order (the drag library's stand-in left out). */
	orderedIds(): string[] {
		return this.#getActions()
			.filter((action) => !!action && !isShadowItem(action))
			.map((action) => action.id);
	}

	getGroupedDragIds(id: string): string[] {
		return groupedDragIds(this.dragSourceActions, id, actionSelection.selectedIds);
	}

	#snapshot(actions: readonly ActionEntry[]): ActionListSnapshot {
		return {
			actions: [...actions],
			storyEventId: this.#getStoryEventId(),
			conditionalId: this.#getConditionalId()
		};
	}

	/** Follows the pointer for the drop: the drag library does not say where a drop outside happened. */
	#trackPointer(): void {
		if (this.#stopTracking || typeof window === 'undefined') return;
		const onMouse = (event: MouseEvent) => (this.#pointer = { x: event.clientX, y: event.clientY });
		const onTouch = (event: TouchEvent) => {
			const touch = event.touches[0];
			if (touch) this.#pointer = { x: touch.clientX, y: touch.clientY };
		};
		window.addEventListener('mousemove', onMouse, true);
		window.addEventListener('touchmove', onTouch, { capture: true, passive: true });
		this.#stopTracking = () => {
			window.removeEventListener('mousemove', onMouse, true);
			window.removeEventListener('touchmove', onTouch, true);
		};
	}

	#endTracking(): { x: number; y: number } | null {
		const pointer = this.#pointer;
		this.#stopTracking?.();
		this.#stopTracking = null;
		this.#pointer = null;
		return pointer;
	}

	handleDndConsider = (event: ActionDndEvent): void => {
		const { items, info } = event.detail;
		if (!this.dragStartSnapshot) {
			this.dragStartSnapshot = this.#snapshot(this.#getActions().filter((a) => !isShadowItem(a)));
			this.#trackPointer();
		}
		const group = this.getGroupedDragIds(info.id);
		this.activeGroupedDragIds.clear();
		if (group.length >= 2) for (const id of group) this.activeGroupedDragIds.add(id);
		this.#setActions(items);
	};

	handleDndFinalize = (event: ActionDndEvent): void => {
		const { items, info } = event.detail;
		const before = this.dragStartSnapshot;
		const group = this.getGroupedDragIds(info.id);
		const dropped = items.filter((item) => !!item && !isShadowItem(item));
		const pointer = this.#endTracking();
		// A drop outside the list lands at its start when let go above the list, at its end when
		// below it; beside the list, or back where the drag began, the list stays as it was.
		const outside = info.trigger === TRIGGERS.DROPPED_OUTSIDE_OF_ANY;
		const zone = event.currentTarget instanceof HTMLElement ? event.currentTarget : null;
		const end = outside && before && zone ? dropBeyondEnds(pointer, zone.getBoundingClientRect()) : null;
		const moved = end && before ? moveGroupToEnd(before.actions, group, end) : null;
		const unchanged =
			!!before &&
			(moved
				? sameActionIdOrder(before.actions, moved)
				: outside || sameActionIdOrder(before.actions, dropped));
		const result =
			unchanged && before
				? [...before.actions]
				: (moved ?? finalizeDragOrder(items, info.id, group, before?.actions));
		this.#setActions(result);
		this.dragStartSnapshot = null;
		this.activeGroupedDragIds.clear();
		if (unchanged) return;
		actionUndoManager.commitAndApply(before ?? this.#snapshot(result), result);
	};

	/** Turns the element following the pointer into the group card when two or more rows are dragged. */
	transformDraggedElement = (element?: HTMLElement, data?: Record<string, unknown>): void => {
		if (!element || typeof data?.id !== 'string') return;
		const group = this.getGroupedDragIds(data.id);
		if (group.length < 2) return;
		if (element.querySelector('[data-group-card]')) return;
		renderGroupCard(element, groupPreview(groupRecords(this.dragSourceActions, group)));
	};

	/** A sweep begins on an unselected row: it becomes the single selection. */
	startDragSelect = (id: string): void => {
		this.dragSelectStartId = id;
		this.dragSelectMoved = false;
		actionSelection.select(id, 'single', this.orderedIds());
	};

	/** The sweep entered a row of the list: the run from the start row to it is selected. */
	enterDragSelect = (id: string): void => {
		const start = this.dragSelectStartId;
		if (start === null || id === start) return;
		const ids = this.orderedIds();
		this.dragSelectMoved = true;
		actionSelection.select(start, 'single', ids);
		actionSelection.select(id, 'range', ids);
	};

	endDragSelect = (): void => {
		if (this.dragSelectMoved) {
			this.suppressNextDragSelectClick = true;
			setTimeout(() => (this.suppressNextDragSelectClick = false), 0);
		}
		this.dragSelectStartId = null;
		this.dragSelectMoved = false;
	};

	isDragSelectActive = (): boolean => this.dragSelectStartId !== null;

	/** True once (clearing it) when the click that ends a sweep must be swallowed. */
	consumeClickSuppression = (): boolean => {
		if (!this.suppressNextDragSelectClick) return false;
		this.suppressNextDragSelectClick = false;
		return true;
	};
}

export function createActionListDragController(
	getActions: () => readonly ActionEntry[],
	setActions: (actions: ActionEntry[]) => void,
	getStoryEventId: () => string,
	getConditionalId: () => string
): ActionListDragController {
	return new ActionListDragController(getActions, setActions, getStoryEventId, getConditionalId);
}
