/**
 * The dialogue script editor's element and its text, both ways. The element is always built from
 * the text: command lines in one coloured span, a speaker's name and colon in bold, lines joined
 * by line breaks. Everything from the script goes in as text nodes, never as markup.
 */

/** Marks the extra line break after a trailing "\n", on which the caret can stand. */
export const sentinelAttribute = 'data-sentinel';

export const commandLineClass = 'text-primary';
export const speakerClasses = ['text-accent', 'font-bold'];

function isSentinel(node: Node): boolean {
	return node instanceof Element && node.tagName === 'BR' && node.getAttribute(sentinelAttribute) === 'true';
}

function lineNodes(doc: Document, line: string): Node[] {
	if (line === '') return [];
	if (line.trim().startsWith('@')) {
		const span = doc.createElement('span');
		span.className = commandLineClass;
		span.textContent = line;
		return [span];
	}
	const colon = line.indexOf(': ');
	if (colon > 0) {
		const span = doc.createElement('span');
		span.classList.add(...speakerClasses);
		span.textContent = line.slice(0, colon + 1);
		return [span, doc.createTextNode(line.slice(colon + 1))];
	}
	return [doc.createTextNode(line)];
}

/** Replaces the element's content with the highlighted script. */
export function renderScript(element: HTMLElement, text: string): void {
	const doc = element.ownerDocument;
	const fragment = doc.createDocumentFragment();
	const lines = text.split('\n');
	lines.forEach((line, index) => {
		if (index > 0) fragment.appendChild(doc.createElement('br'));
		for (const node of lineNodes(doc, line)) fragment.appendChild(node);
	});
	if (text.endsWith('\n')) {
		const sentinel = doc.createElement('br');
		sentinel.setAttribute(sentinelAttribute, 'true');
		fragment.appendChild(sentinel);
	}
	element.replaceChildren(fragment);
}

/** The last leaf of a tree in document order, passing over empty text nodes. */
function lastLeaf(root: Node): Node | null {
	for (let node = root.lastChild; node; node = node.previousSibling) {
		if (node.nodeType === 3 && node.nodeValue === '') continue;
		if (node instanceof Element && node.tagName !== 'BR' && node.firstChild) {
			const inner = lastLeaf(node);
			if (inner) return inner;
			continue;
		}
		return node;
	}
	return null;
}

/**
 * Whether the editor ends in a line break the browser put there only to make an empty last line
 * visible: a line break typed at the very end comes with a second one (a line-break element, or a
 * "\n" in the text when lines are pre-wrapped). The editor's own rendering never ends that way:
 * its trailing line break is the sentinel, and its text nodes hold no "\n".
 */
function endsInPlaceholderBreak(root: Node): boolean {
	if (!(root instanceof Element)) return false;
	const leaf = lastLeaf(root);
	if (!leaf) return false;
	if (leaf.nodeType === 3) return (leaf.nodeValue ?? '').endsWith('\n');
	return leaf instanceof Element && leaf.tagName === 'BR' && !isSentinel(leaf);
}

/** The script an element (or a piece cut from one) shows. */
export function scriptText(root: Node): string {
	let text = '';
	const walk = (parent: Node) => {
		for (const node of Array.from(parent.childNodes)) {
			if (node.nodeType === 3) {
				text += node.nodeValue ?? '';
			} else if (node instanceof Element) {
				if (isSentinel(node)) continue;
				const tag = node.tagName;
				if (tag === 'BR') {
					text += '\n';
				} else if (tag === 'DIV' || tag === 'P') {
					if (text !== '' && !text.endsWith('\n')) text += '\n';
					walk(node);
				} else {
					walk(node);
				}
			}
		}
	};
	walk(root);
	return text.endsWith('\n') && endsInPlaceholderBreak(root) ? text.slice(0, -1) : text;
}

/** Where a point of the element lies in its text. */
export function textOffsetOf(element: HTMLElement, container: Node, offset: number): number {
	const range = element.ownerDocument.createRange();
	range.setStart(element, 0);
	range.setEnd(container, offset);
	return scriptText(range.cloneContents()).length;
}

/** The caret's offset (the selection's start) in the element's text, or null without a caret in it. */
export function caretOffset(element: HTMLElement): number | null {
	const range = selectionRange(element);
	return range ? textOffsetOf(element, range.startContainer, range.startOffset) : null;
}

/** The selection's start and end in the element's text, or null when the selection is elsewhere. */
export function selectionOffsets(element: HTMLElement): { start: number; end: number } | null {
	const range = selectionRange(element);
	if (!range) return null;
	return {
		start: textOffsetOf(element, range.startContainer, range.startOffset),
		end: textOffsetOf(element, range.endContainer, range.endOffset)
	};
}

export function selectionRange(element: HTMLElement): Range | null {
	const selection = element.ownerDocument.getSelection();
	if (!selection || selection.rangeCount === 0) return null;
	const range = selection.getRangeAt(0);
	if (!element.contains(range.startContainer) || !element.contains(range.endContainer)) return null;
	return range;
}

/** Where an offset of the text lies in the element, as a container and an offset in it. */
export function pointAtOffset(element: HTMLElement, offset: number): { node: Node; offset: number } {
	let remaining = Math.max(0, offset);
	let found: { node: Node; offset: number } | null = null;
	const walk = (parent: Node): void => {
		for (const node of Array.from(parent.childNodes)) {
			if (found) return;
			if (node.nodeType === 3) {
				const length = (node.nodeValue ?? '').length;
				if (length >= remaining) {
					found = { node, offset: remaining };
					return;
				}
				remaining -= length;
			} else if (node instanceof Element) {
				if (isSentinel(node)) {
					// The empty last line: the caret stands before the sentinel, on that line.
					if (remaining === 0) found = { node: parent, offset: indexIn(parent, node) };
					continue;
				}
				if (node.tagName === 'BR') {
					if (remaining === 0) {
						found = { node: parent, offset: indexIn(parent, node) };
						return;
					}
					remaining -= 1;
				} else {
					walk(node);
				}
			}
		}
	};
	walk(element);
	return found ?? { node: element, offset: element.childNodes.length };
}

function indexIn(parent: Node, child: Node): number {
	return Array.prototype.indexOf.call(parent.childNodes, child);
}

/** Puts a collapsed caret at an offset of the element's text. */
export function placeCaret(element: HTMLElement, offset: number): void {
	const selection = element.ownerDocument.getSelection();
	if (!selection) return;
	const point = pointAtOffset(element, offset);
	const range = element.ownerDocument.createRange();
	range.setStart(point.node, point.offset);
	range.collapse(true);
	selection.removeAllRanges();
	selection.addRange(range);
}
