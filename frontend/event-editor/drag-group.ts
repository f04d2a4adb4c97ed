/**
 * The arithmetic of dragging action rows: the zone type of a list, the group a drag carries, the
 * order a drop leaves, the rows a group preview lists and which rows a change of map dims.
 */
import { SHADOW_ITEM_MARKER_PROPERTY_NAME } from 'svelte-dnd-action';
import { actionDisplayName, isConditionalAction, type ActionEntry } from '$model';

/** How many grouped actions a group preview lists before "+<n> more". */
export const groupPreviewLimit = 5;

/**
 * The drag zone type of a list. Both halves of the address are kept apart (as a JSON pair), so two
 * different lists never share a type and a row can only be dropped into the list it came from.
 */
export function dropZoneType(storyEventId: string, conditionalId: string): string {
	return JSON.stringify([storyEventId, conditionalId]);
}

/** Whether a list entry is the drag library's stand-in for the dragged row. */
export function isShadowItem(item: unknown): boolean {
	return !!(item as Record<string, unknown> | null)?.[SHADOW_ITEM_MARKER_PROPERTY_NAME];
}

/**
 * The ids a drag of `draggedId` carries: a row that is not selected goes alone; a selected row
 * brings every selected row of the list, in list order.
 */
export function groupedDragIds(
	sourceActions: readonly ActionEntry[],
	draggedId: string,
	selectedIds: ReadonlySet<string>
): string[] {
	if (!selectedIds.has(draggedId)) return [draggedId];
	const ids = sourceActions
		.filter((action) => !!action && !isShadowItem(action) && selectedIds.has(action.id))
		.map((action) => action.id);
	return ids.includes(draggedId) ? ids : [draggedId];
}

/**
 * The order a drop leaves. A single row stays where the library put it. A group lands together, in
 * its source order, where the dragged row was dropped: k = the rows outside the group before the
 * drop place, then the group, then the other rows. Without the dragged row or its stand-in among
 * the items, the items are kept as they are.
 *
 * `records` gives the group's records by id where the items lack one (the stand-in replaced it).
 */
export function finalizeDragOrder(
	items: readonly ActionEntry[],
	draggedId: string,
	group: readonly string[],
	records: readonly ActionEntry[] = []
): ActionEntry[] {
	if (group.length < 2) return [...items];
	const at = items.findIndex((item) => !!item && (isShadowItem(item) || item.id === draggedId));
	if (at < 0) return [...items];
	const inGroup = new Set(group);
	const outside = (item: ActionEntry) => !!item && !isShadowItem(item) && !inGroup.has(item.id);
	const before = items.slice(0, at).filter(outside);
	const after = items.slice(at).filter(outside);
	const byId = new Map<string, ActionEntry>();
	for (const record of records) if (record && !isShadowItem(record)) byId.set(record.id, record);
	for (const item of items) if (item && !isShadowItem(item)) byId.set(item.id, item);
	const grouped = group.map((id) => byId.get(id)).filter((record): record is ActionEntry => !!record);
	return [...before, ...grouped, ...after];
}

/** A list's box on screen, in viewport pixels. */
export interface ListBounds {
	left: number;
	right: number;
	top: number;
	bottom: number;
}

/**
 * Where a drop that left the list lands: at its start when the pointer was let go above the list,
 * at its end when below it; null beside the list (or with no pointer seen), where the drag is
 * called off.
 */
export function dropBeyondEnds(
	pointer: { x: number; y: number } | null,
	list: ListBounds
): 'start' | 'end' | null {
	if (!pointer || pointer.x < list.left || pointer.x > list.right) return null;
	if (pointer.y < list.top) return 'start';
	if (pointer.y > list.bottom) return 'end';
	return null;
}

/** The list with the group's rows (in list order) moved together to its start or its end. */
export function moveGroupToEnd(
	actions: readonly ActionEntry[],
	group: readonly string[],
	end: 'start' | 'end'
): ActionEntry[] {
	const inGroup = new Set(group);
	const moved = actions.filter((action) => !!action && inGroup.has(action.id));
	const rest = actions.filter((action) => !action || !inGroup.has(action.id));
	return end === 'start' ? [...moved, ...rest] : [...rest, ...moved];
}

/** The records of a group's ids, in the group's order (ids the list lacks are left out). */
export function groupRecords(source: readonly ActionEntry[], group: Iterable<string>): ActionEntry[] {
	const byId = new Map<string, ActionEntry>();
	for (const action of source) if (action && !isShadowItem(action)) byId.set(action.id, action);
	return [...group].map((id) => byId.get(id)).filter((record): record is ActionEntry => !!record);
}

export interface GroupPreviewRow {
	id: string;
	icon: 'fork_right' | 'stat_0';
	label: string;
}

export interface GroupPreview {
	rows: GroupPreviewRow[];
	/** Grouped actions beyond the listed rows. */
	more: number;
	count: number;
}

/** What the group placeholder and the dragged card list for a group. */
export function groupPreview(records: readonly ActionEntry[]): GroupPreview {
	const rows = records.slice(0, groupPreviewLimit).map((record) => {
		const conditional = isConditionalAction(record);
		return {
			id: record.id,
			icon: conditional ? ('fork_right' as const) : ('stat_0' as const),
			label: conditional ? 'Conditional' : actionDisplayName(record) || record.type
		};
	});
	return { rows, more: Math.max(0, records.length - groupPreviewLimit), count: records.length };
}

/**
 * The index from which a list's rows are dimmed: every row after the first top-level change of
 * active map (conditionals are judged by their own lists). The list's length when there is none.
 */
export function greyOutFrom(actions: readonly ActionEntry[]): number {
	const at = actions.findIndex(
		(action) => !!action && !isConditionalAction(action) && action.type === 'changeActiveMapAction'
	);
	return at < 0 ? actions.length : at + 1;
}

/** Replaces the dragged element's content by the group card: up to five rows and a count badge. */
export function renderGroupCard(element: HTMLElement, preview: GroupPreview): void {
	const doc = element.ownerDocument;
	const make = (tag: string, className: string, text?: string) => {
		const node = doc.createElement(tag);
		node.className = className;
		if (text !== undefined) node.textContent = text;
		return node;
	};
	const card = make('div', 'relative rounded-lg border border-primary/40 bg-base-100 p-2 shadow-lg');
	card.dataset.groupCard = '';
	card.style.width = 'min(26rem, calc(100vw - 2rem))';
	for (const row of preview.rows) {
		const line = make('div', 'flex items-center gap-2 py-0.5 text-sm');
		const icon = make('span', 'material-symbols-outlined text-base opacity-70', row.icon);
		icon.setAttribute('aria-hidden', 'true');
		line.append(icon, make('span', 'truncate', row.label));
		card.append(line);
	}
	if (preview.more > 0) card.append(make('div', 'pt-0.5 text-xs opacity-70', `+${preview.more} more`));
	const badge = make(
		'span',
		'badge badge-primary badge-sm absolute -top-2 -right-2 rounded-full font-bold',
		String(preview.count)
	);
	badge.dataset.groupCount = '';
	card.append(badge);
	element.replaceChildren(card);
}
