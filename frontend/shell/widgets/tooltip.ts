/**
 * Tooltips: `<span {@attach tooltip('Grid settings', { placement: 'bottom' })}>`. The tip shows
 * while the pointer rests on the element (after `delay` milliseconds) or while the element holds
 * the keyboard focus, and is placed with Floating UI: it flips to the other side (or, with no room
 * there either, above or below) and shifts along its side to stay 8 pixels inside the window. It lives in the body (or in the open modal dialog
 * holding the element, which sits above the body), so no clipping container cuts it off.
 */
import { autoUpdate, computePosition, flip, offset, shift, type Placement } from '@floating-ui/dom';
import type { Attachment } from 'svelte/attachments';

export interface TooltipOptions {
	placement?: Placement;
	/** Milliseconds the pointer rests on the element before the tip shows. */
	delay?: number;
}

/** How far the tip keeps from its element and from the window's edges. */
export const tooltipGap = 6;
export const tooltipPadding = 8;

let count = 0;

export function tooltip(
	text: string | null | undefined,
	options: TooltipOptions = {}
): Attachment<HTMLElement> {
	const { placement = 'top', delay = 0 } = options;
	return (node) => {
		if (!text) return;
		const id = `qm-tooltip-${++count}`;
		let tip: HTMLDivElement | null = null;
		let stopPlacing: (() => void) | null = null;
		let timer: ReturnType<typeof setTimeout> | undefined;

		function show() {
			clearTimeout(timer);
			if (tip || !node.isConnected) return;
			const layer = document.createElement('div');
			layer.id = id;
			layer.setAttribute('role', 'tooltip');
			layer.className = 'qm-tooltip';
			layer.textContent = text!;
			Object.assign(layer.style, { position: 'fixed', left: '0px', top: '0px', visibility: 'hidden' });
			(node.closest('dialog[open]') ?? document.body).appendChild(layer);
			tip = layer;
			node.setAttribute('aria-describedby', id);
			stopPlacing = autoUpdate(node, layer, () => {
				computePosition(node, layer, {
					placement,
					strategy: 'fixed',
					// No room on either side of the asked axis: above or below, shifted along.
					middleware: [
						offset(tooltipGap),
						flip({ padding: tooltipPadding, crossAxis: 'alignment', fallbackAxisSideDirection: 'start' }),
						shift({ padding: tooltipPadding })
					]
				})
					.then(({ x, y }) => {
						if (tip !== layer) return;
						Object.assign(layer.style, { left: `${x}px`, top: `${y}px`, visibility: 'visible' });
					})
					.catch((error) => console.error('[tooltip] placement failed:', error));
			});
		}

		function hide() {
			clearTimeout(timer);
			stopPlacing?.();
			stopPlacing = null;
			if (!tip) return;
			tip.remove();
			tip = null;
			if (node.getAttribute('aria-describedby') === id) node.removeAttribute('aria-describedby');
		}

		const enter = () => {
			clearTimeout(timer);
			if (delay > 0) timer = setTimeout(show, delay);
			else show();
		};
		// Only keyboard focus shows the tip: a click also focuses, and the tip would then stay.
		const focus = () => {
			if (node.matches(':focus-visible') || node.querySelector(':focus-visible')) show();
		};
		const key = (event: KeyboardEvent) => {
			if (event.key === 'Escape') hide();
		};
		node.addEventListener('pointerenter', enter);
		node.addEventListener('pointerleave', hide);
		node.addEventListener('pointerdown', hide);
		node.addEventListener('focusin', focus);
		node.addEventListener('focusout', hide);
		node.addEventListener('keydown', key);
		return () => {
			hide();
			node.removeEventListener('pointerenter', enter);
			node.removeEventListener('pointerleave', hide);
			node.removeEventListener('pointerdown', hide);
			node.removeEventListener('focusin', focus);
			node.removeEventListener('focusout', hide);
			node.removeEventListener('keydown', key);
		};
	};
}
