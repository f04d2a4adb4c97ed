/**
 * Which component draws an animated portrait's frame strip. The asset previews register their strip
 * player here; until then the box shows the strip's first frame, still.
 */
import type { Component } from 'svelte';
import FirstFrameStrip from './FirstFrameStrip.svelte';

export interface StripPreviewProps {
	/** Asset reference of the frame strip. */
	src: string;
	frameWidth: number;
	frameHeight: number;
	frameRate: number;
	/** Fill the parent element, keeping the frame's proportions. */
	fillContainer?: boolean;
	classList?: string;
}

let current: Component<StripPreviewProps> = FirstFrameStrip;

/** Puts a strip player in place; the result puts back the one there was before. */
export function setStripPreviewComponent(component: Component<StripPreviewProps>): () => void {
	const before = current;
	current = component;
	return () => {
		current = before;
	};
}

export function stripPreviewComponent(): Component<StripPreviewProps> {
	return current;
}
