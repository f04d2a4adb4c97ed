/**
 * Whether a key press belongs to a field the user types into: inputs, text areas and editable
 * content (the dialogue script editor among them), which keep their own copy, paste and undo keys.
 * With `selects`, a select counts too: it keeps its arrow keys. Undo keys pass a select by, since
 * it has no undo of its own.
 */
export function isTextEntry(target: EventTarget | null, options: { selects?: boolean } = {}): boolean {
	if (!(target instanceof Element)) return false;
	const tag = target.tagName;
	if (tag === 'INPUT' || tag === 'TEXTAREA') return true;
	if (options.selects && tag === 'SELECT') return true;
	if ((target as HTMLElement).isContentEditable) return true;
	return !!target.closest('[contenteditable]:not([contenteditable="false"])');
}
