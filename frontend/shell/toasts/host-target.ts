/**
 * Where the toast host belongs: the open dialog holding the focused element, else the last open
 * dialog in document order, else the body. A modal dialog makes everything outside it inert, so
 * toasts must live inside it to be seen and clicked.
 */
export function toastHostTarget(doc: Document): HTMLElement {
	const open = Array.from(doc.querySelectorAll<HTMLDialogElement>('dialog[open]'));
	const focused = doc.activeElement;
	const withFocus = focused ? open.filter((dialog) => dialog.contains(focused)) : [];
	// With nested open dialogs the innermost one holding the focus wins.
	return withFocus.at(-1) ?? open.at(-1) ?? doc.body;
}

/**
 * Keeps `host` inside its target while the document changes. Moving the host is itself a tree
 * change; it is only moved when its parent differs from the target, so the observer settles after
 * one extra callback instead of looping.
 */
export function followToastHostTarget(host: HTMLElement, doc: Document = document): () => void {
	const place = () => {
		const target = toastHostTarget(doc);
		if (host.parentElement !== target) target.appendChild(host);
	};
	const observer = new MutationObserver(place);
	observer.observe(doc.documentElement, {
		childList: true,
		subtree: true,
		attributes: true,
		attributeFilter: ['open']
	});
	doc.addEventListener('focusin', place);
	doc.addEventListener('focusout', place);
	place();
	return () => {
		observer.disconnect();
		doc.removeEventListener('focusin', place);
		doc.removeEventListener('focusout', place);
		host.remove();
	};
}
