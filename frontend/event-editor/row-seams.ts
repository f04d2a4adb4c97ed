/**
 * What the action rows show and open that other parts of the action editor provide: the preview
 * text of a parameter, the action picker and the add buttons under a list. Each is empty (no badge,
 * no picker, no buttons) until its owner registers it.
 */
import type { Component } from 'svelte';
import type { ActionEntry } from '$model';
import type { ParameterDefinition } from '$runtime/actions/types';

export interface ActionPreview {
	text: string;
	/** A longer text for the tooltip. */
	hover?: string;
}

/** Props of the action picker: it inserts a new action into the list, next to the target or at the end. */
export interface ActionPickerProps {
	storyEventId: string;
	conditionalId: string;
	targetId?: string;
	position?: 'before' | 'after';
	onclose: () => void;
}

export interface ActionListAddButtonsProps {
	storyEventId: string;
	conditionalId: string;
}

export interface ActionRowSeams {
	previewText(action: ActionEntry, key: string, parameter: ParameterDefinition): ActionPreview;
	actionPicker: Component<ActionPickerProps> | null;
	addButtons: Component<ActionListAddButtonsProps> | null;
}

const empty = (): ActionRowSeams => ({
	previewText: () => ({ text: '' }),
	actionPicker: null,
	addButtons: null
});

export const actionRowSeams: ActionRowSeams = empty();

export function setActionRowSeams(seams: Partial<ActionRowSeams>): () => void {
	const before = { ...actionRowSeams };
	Object.assign(actionRowSeams, seams);
	return () => Object.assign(actionRowSeams, before);
}
