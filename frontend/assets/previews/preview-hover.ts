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
 *
 * Entering is seen from "mouseenter". Leaving is not always announced: when the element under the
 * pointer is replaced (a play button swapping its icon on click), the desktop web view sends no
 * "mouseleave" to the container afterwards. So while over, a "mouseover" anywhere in the page says
 * where the pointer is now.
 */
export function trackPreviewHover(box: HTMLElement, onchange: (over: boolean) => void): () => void {
	const container = box.parentElement?.closest('.group\\/preview-container') ?? null;
	const page = box.ownerDocument;
	let overBox = hovered(box);
	let overContainer = container ? hovered(container) : false;
	let reported: boolean | null = null;
	let watching = false;
	const recheck = (event: Event) => {
		const target = event.target instanceof Node ? event.target : null;
		overBox = !!target && box.contains(target);
		overContainer = !!target && !!container?.contains(target);
		report();
	};
	const watch = (on: boolean) => {
		if (on === watching) return;
		watching = on;
		if (on) page.addEventListener('mouseover', recheck, true);
		else page.removeEventListener('mouseover', recheck, true);
	};
	const report = () => {
		const over = overBox || overContainer;
		watch(over);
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
	return () => {
		watch(false);
		stops.forEach((stop) => stop());
	};
}
