/**
 * How a `FieldLabel` caption finds its control: the label puts its ids in the component context,
 * the first single control inside takes the control id (the caption's `for`), and groups point
 * `aria-labelledby` at the caption instead.
 */
import { getContext, setContext } from 'svelte';

const key = Symbol('field-label');

export interface FieldLabelLink {
	labelId: string;
	controlId: string;
	claimed: boolean;
}

export function provideFieldLabel(labelId: string, controlId: string): void {
	setContext<FieldLabelLink>(key, { labelId, controlId, claimed: false });
}

/**
 * The id a control should carry: its own when given, else the caption's control id when no other
 * control inside the same label has taken it. Call once, while the component starts.
 */
export function claimFieldControlId(own: string | null | undefined): string | undefined {
	if (own) return own;
	const link = getContext<FieldLabelLink | undefined>(key);
	if (!link || link.claimed) return undefined;
	link.claimed = true;
	return link.controlId;
}

/** The caption's id for a group of controls (radio buttons), when inside a `FieldLabel`. */
export function fieldLabelId(): string | undefined {
	return getContext<FieldLabelLink | undefined>(key)?.labelId;
}
