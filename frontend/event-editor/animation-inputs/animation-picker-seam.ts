/**
 * The animation picker the animation inputs show. The asset library plugs its picker in here (with
 * its create dialog); until then the inputs use a plain select over the animations they allow.
 *
 * A picker that creates animations reports a creation in two steps, in this order: `oncreated`
 * with every created id and the role set chosen in its dialog (or null), then `onpick` with the
 * last created id.
 */
import type { Component } from 'svelte';
import { writable } from 'svelte/store';
import type { AnimationRoleSet } from './animation-owners';
import PlainAnimationPicker from './PlainAnimationPicker.svelte';

export interface AnimationPickerProps {
	/** The chosen animation id, or empty. */
	value: string;
	placeholder: string;
	/** The animations offered (hidden ones included); an animation made from the picker is made hidden. */
	allowedIds: readonly string[];
	/** The create dialog offers the eight movement roles. */
	offerRoles: boolean;
	/** The accessible name of the control when no field label names it. */
	label?: string;
	onpick: (animationId: string) => void;
	oncreated: (createdIds: string[], roleSet: AnimationRoleSet | null) => void;
}

export const animationPickerComponent = writable<Component<AnimationPickerProps>>(PlainAnimationPicker);

/** Puts a picker in place of the current one; the result puts the previous one back. */
export function setAnimationPicker(component: Component<AnimationPickerProps>): () => void {
	let previous: Component<AnimationPickerProps> = PlainAnimationPicker;
	animationPickerComponent.update((current) => {
		previous = current;
		return component;
	});
	return () => animationPickerComponent.set(previous);
}
