/**
 * Whether a mounted drop zone may take a file pasted anywhere in the page. Drop zones stay mounted
 * inside closed dialogs, and a paste must never reach a dialog the user did not open: only a zone
 * the user can see takes it. While a dialog is open only zones inside the last open one count (the
 * editor opens its dialogs as modals, so the page behind is out of reach), the same dialog the
 * toast host moves into.
 */
export function takesPaste(zone: Element): boolean {
	if (!zone.isConnected) return false;
	const doc = zone.ownerDocument;
	const topDialog = Array.from(doc.querySelectorAll('dialog[open]')).at(-1);
	if (topDialog && !topDialog.contains(zone)) return false;
	for (
		let dialog = zone.closest('dialog');
		dialog;
		dialog = dialog.parentElement?.closest('dialog') ?? null
	) {
		if (!dialog.open) return false;
	}
	return isVisible(zone);
}

function isVisible(element: Element): boolean {
	if (typeof element.checkVisibility === 'function') {
		return element.checkVisibility({ visibilityProperty: true, opacityProperty: false });
	}
	return true;
}

/** The first file of a clipboard or drop transfer, if any. */
export function firstFile(transfer: DataTransfer | null | undefined): File | null {
	const files = transfer?.files;
	return files && files.length > 0 ? files[0] : null;
}
