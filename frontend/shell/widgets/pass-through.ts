/**
 * Attributes every shared widget hands on to its element: `id`, `class`, `aria-*` and `data-*`.
 * Inputs put `id`, `aria-*` and `data-*` on the control itself and `class` on their outer box, so
 * an icon-only button or a bare field gets its accessible name from the call site.
 */
import type { AriaAttributes } from 'svelte/elements';

export type PassThrough = AriaAttributes & {
	id?: string | null;
	class?: string | null;
	[data: `data-${string}`]: unknown;
};

/** The `aria-*` and `data-*` attributes of a rest-props object, ready to spread. */
export function ariaAndData(rest: Record<string, unknown>): Record<string, unknown> {
	const out: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(rest))
		if (key.startsWith('aria-') || key.startsWith('data-')) out[key] = value;
	return out;
}
