/**
 * The drag handle of a selected row: the row's content, given the drag library's handle. A press in
 * a text field inside it (a conditional's operand) stays the field's own, so the field can take the
 * focus; the content keeps its place in the accessibility tree (the library would make it a button
 * around the row's own buttons).
 */
import { dragHandle } from 'svelte-dnd-action';

const fields = 'input, select, textarea, [contenteditable]:not([contenteditable="false"])';

export function rowDragHandle(node: HTMLElement): () => void {
	const keepForField = (event: Event) => {
		const target = event.target instanceof Element ? event.target : null;
		if (target && target !== node && target.closest(fields)) event.stopImmediatePropagation();
	};
	// Added before the library's own listeners, so they run first.
	node.addEventListener('mousedown', keepForField);
	node.addEventListener('touchstart', keepForField, { passive: true });
	const handle = dragHandle(node);
	node.removeAttribute('role');
	return () => {
		handle.destroy();
		node.removeEventListener('mousedown', keepForField);
		node.removeEventListener('touchstart', keepForField);
		node.tabIndex = -1;
		node.style.cursor = '';
	};
}
