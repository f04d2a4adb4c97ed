/**
 * Whether the pointer is over a preview or over its preview container: a card, row or button marked
 * with the class "group/preview-container", whose hover plays every preview inside it.
 */
export const previewContainerClass = 'group/preview-container';

function hovered(element: Element): boolean {
	try {
		return element.matches(':hover');
	} catch {
		return false;
	}
}

/**
 * Reports whether the pointer is over the box or its nearest preview container, at once (the
 * container's hover is read now) and on every change; the result stops listening.
 */
export function trackPreviewHover(box: HTMLElement, onchange: (over: boolean) => void): () => void {
	const container = box.parentElement?.closest('.group\\/preview-container') ?? null;
	let overBox = hovered(box);
	let overContainer = container ? hovered(container) : false;
	let reported: boolean | null = null;
	const report = () => {
		const over = overBox || overContainer;
		if (over === reported) return;
		reported = over;
		onchange(over);
	};
	const listen = (element: Element, set: (over: boolean) => void) => {
		const enter = () => (set(true), report());
		const leave = () => (set(false), report());
		element.addEventListener('mouseenter', enter);
		element.addEventListener('mouseleave', leave);
		return () => {
			element.removeEventListener('mouseenter', enter);
			element.removeEventListener('mouseleave', leave);
		};
	};
	const stops = [listen(box, (over) => (overBox = over))];
	if (container) stops.push(listen(container, (over) => (overContainer = over)));
	report();
	return () => stops.forEach((stop) => stop());
}
