/** The one selection of actions shared by every list on screen. */
import { SvelteSet } from 'svelte/reactivity';

export type SelectMode = 'single' | 'add' | 'range';

export class ActionSelection {
	/** Selected ids in the order they entered the selection. */
	readonly selectedIds = new SvelteSet<string>();
	/** The anchor of a range. */
	lastSelectedId = $state<string | null>(null);
	/** The moving end of a keyboard range. */
	focusId = $state<string | null>(null);

	select(id: string, mode: SelectMode, orderedIds: readonly string[]): void {
		if (mode === 'add') {
			if (this.selectedIds.has(id)) {
				this.selectedIds.delete(id);
				this.lastSelectedId = null;
				this.focusId = null;
			} else {
				this.selectedIds.add(id);
				this.lastSelectedId = id;
				this.focusId = id;
			}
			return;
		}
		const anchor = this.lastSelectedId;
		const from = anchor === null ? -1 : orderedIds.indexOf(anchor);
		const to = orderedIds.indexOf(id);
		if (mode === 'single' || from < 0 || to < 0) {
			this.selectedIds.clear();
			this.selectedIds.add(id);
			this.lastSelectedId = id;
			this.focusId = id;
			return;
		}
		this.selectedIds.clear();
		for (let i = Math.min(from, to); i <= Math.max(from, to); i++) this.selectedIds.add(orderedIds[i]);
		this.focusId = id;
	}

	clear(): void {
		this.selectedIds.clear();
		this.lastSelectedId = null;
		this.focusId = null;
	}

	isSelected(id: string): boolean {
		return this.selectedIds.has(id);
	}

	get size(): number {
		return this.selectedIds.size;
	}
}

export const actionSelection = new ActionSelection();
