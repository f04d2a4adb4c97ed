/**
 * The asset picker and the strip preview the detail editors show. The asset library's picker
 * module plugs its own in with `setPickerSeams`; until then the editors show a plain select over
 * the kind's records (with the kind's create dialog) and the strip's first frame.
 *
 * The picker calls `onChange` with the chosen id, or null when cleared; with `allowCreate` it
 * offers the kind's create dialog and chooses what that dialog made.
 */
import type { Component } from 'svelte';
import { writable, type Readable } from 'svelte/store';
import PlainAssetPicker from './editors/PlainAssetPicker.svelte';
import PlainStripPreview from './editors/PlainStripPreview.svelte';

export interface AssetPickerProps {
	/** "animation", "image" or "sprite", "audio", "npc", "tileset", "autotile", "map-object", "player". */
	assetType: string;
	value: string | null;
	onChange: (id: string | null) => void;
	placeholder?: string;
	/** Only these ids are offered. */
	filterIds?: readonly string[];
	clearable?: boolean;
	allowCreate?: boolean;
	disabled?: boolean;
	includeHidden?: boolean;
	/** Records made through the picker's create dialog are hidden. */
	createHidden?: boolean;
	/** The create-animation dialog offers the movement roles. */
	showAnimationRoles?: boolean;
	onCreatedAll?: (ids: string[], roles: Record<string, string> | null) => void;
}

export interface AnimationStripPreviewProps {
	/** The strip's asset reference. */
	src: string;
	frameWidth: number;
	frameHeight: number;
	frameRate?: number;
	classList?: string;
	/** Fills its container (keeping the frame's shape) instead of showing the frame at twice its size. */
	fillContainer?: boolean;
}

export interface PickerSeams {
	assetPicker: Component<AssetPickerProps>;
	animationStripPreview: Component<AnimationStripPreviewProps>;
}

const seams = writable<PickerSeams>({
	assetPicker: PlainAssetPicker,
	animationStripPreview: PlainStripPreview
});

export const pickerSeams: Readable<PickerSeams> = seams;

/** Plugs a picker and/or a strip preview in; the result puts back what was there before. */
export function setPickerSeams(parts: Partial<PickerSeams>): () => void {
	let before: PickerSeams | undefined;
	seams.update((current) => {
		before = current;
		return { ...current, ...parts };
	});
	return () => seams.set(before!);
}
