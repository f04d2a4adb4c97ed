/** How clicks on action rows select them. */
import { actionSelection, type SelectMode } from './action-selection.svelte';

export interface RowClickOptions {
	id: string;
	/** The ids of the row's list, in order. */
	orderedIds: readonly string[];
	/** Lets clicks on buttons and fields inside the row select it too. */
	allowInteractiveTargets?: boolean;
	/** True once when the click ends a pointer sweep of the list and must be swallowed. */
	consumeClickSuppression?: () => boolean;
}

export const interactiveTargets = 'button, input, select, textarea, [role="button"]';

export function handleRowClick(event: MouseEvent, options: RowClickOptions): void {
	if (options.consumeClickSuppression?.()) {
		event.preventDefault();
		event.stopPropagation();
		return;
	}
	const target = event.target instanceof Element ? event.target : null;
	if (!options.allowInteractiveTargets && target?.closest(interactiveTargets)) return;
	event.preventDefault();
	event.stopPropagation();
	let mode: SelectMode = event.shiftKey ? 'range' : event.ctrlKey || event.metaKey ? 'add' : 'single';
	// The selection never spans two lists through clicks.
	if (mode !== 'single' && [...actionSelection.selectedIds].some((id) => !options.orderedIds.includes(id))) {
		mode = 'single';
	}
	actionSelection.select(options.id, mode, options.orderedIds);
}
