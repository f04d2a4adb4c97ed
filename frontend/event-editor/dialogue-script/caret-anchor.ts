/**
 * Where the completion list hangs: the caret's rectangle, measured when the list is filled and
 * moved along with the editor when the page scrolls or resizes.
 */
import type { CompletionAnchor } from './completion';
import { caretOffset, placeCaret, selectionRange } from './script-markup';

const zeroWidthSpace = '\u200b';

function isEmpty(rect: DOMRect): boolean {
	return rect.width === 0 && rect.height === 0 && rect.x === 0 && rect.y === 0;
}

/** The caret's client rectangle; on an empty line a zero-width character is measured in its place. */
export function measureCaret(editor: HTMLElement): DOMRect {
	const range = selectionRange(editor);
	if (!range) return editor.getBoundingClientRect();
	const collapsed = range.cloneRange();
	collapsed.collapse(true);
	const rect = collapsed.getBoundingClientRect();
	if (!isEmpty(rect)) return rect;
	try {
		const offset = caretOffset(editor);
		const marker = editor.ownerDocument.createTextNode(zeroWidthSpace);
		collapsed.insertNode(marker);
		const around = editor.ownerDocument.createRange();
		around.selectNodeContents(marker);
		const measured = around.getBoundingClientRect();
		const parent = marker.parentNode;
		marker.remove();
		parent?.normalize();
		if (offset !== null) placeCaret(editor, offset);
		return isEmpty(measured) ? editor.getBoundingClientRect() : measured;
	} catch (error) {
		console.error('Failed to update cursor marker:', error);
		return editor.getBoundingClientRect();
	}
}

export function caretAnchor(editor: HTMLElement): CompletionAnchor {
	const caret = measureCaret(editor);
	const from = editor.getBoundingClientRect();
	return {
		contextElement: editor,
		getBoundingClientRect() {
			const now = editor.getBoundingClientRect();
			return new DOMRect(caret.x + now.x - from.x, caret.y + now.y - from.y, caret.width, caret.height);
		}
	};
}
