/**
 * What an action list gives the rows inside it: the list's ids in order (for Shift ranges) and the
 * handlers of its pointer sweep. A nested list provides its own values to its own rows.
 */
import { getContext, hasContext, setContext } from 'svelte';

const orderedIdsKey = 'ordered_action_ids';
const dragSelectKey = 'action_drag_select';

export interface ActionDragSelect {
	start(id: string): void;
	enter(id: string): void;
	end(): void;
	isActive(): boolean;
	consumeClickSuppression(): boolean;
}

export function provideActionListContext(
	orderedIds: () => readonly string[],
	dragSelect: ActionDragSelect
): void {
	setContext(orderedIdsKey, orderedIds);
	setContext(dragSelectKey, dragSelect);
}

/** The ids of the enclosing list, in order; null outside a list. */
export function orderedActionIdsContext(): (() => readonly string[]) | null {
	return hasContext(orderedIdsKey) ? getContext<() => readonly string[]>(orderedIdsKey) : null;
}

/** The sweep of the enclosing list; null outside a list. */
export function actionDragSelectContext(): ActionDragSelect | null {
	return hasContext(dragSelectKey) ? getContext<ActionDragSelect>(dragSelectKey) : null;
}
