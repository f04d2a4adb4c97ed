/**
 * The form's own inputs, by parameter kind: the simple inputs, and plain working ones for the kinds
 * whose special input another part of the editor registers (map pickers, asset picker, event picker,
 * choices, image properties, animation inputs, the dialogue script editor).
 */
import { setBuiltInParameterInput } from './input-registry';
import AssetRecordParameterInput from './inputs/AssetRecordParameterInput.svelte';
import BooleanParameterInput from './inputs/BooleanParameterInput.svelte';
import EnumParameterInput from './inputs/EnumParameterInput.svelte';
import InMapParameterInput from './inputs/InMapParameterInput.svelte';
import JsonValueParameterInput from './inputs/JsonValueParameterInput.svelte';
import NumberFieldsParameterInput from './inputs/NumberFieldsParameterInput.svelte';
import NumberParameterInput from './inputs/NumberParameterInput.svelte';
import StoryEventParameterInput from './inputs/StoryEventParameterInput.svelte';
import StringParameterInput from './inputs/StringParameterInput.svelte';
import VariableParameterInput from './inputs/VariableParameterInput.svelte';
import VariableValueParameterInput from './inputs/VariableValueParameterInput.svelte';

let installed = false;

export function installFormInputs(): void {
	if (installed) return;
	installed = true;
	setBuiltInParameterInput('string', StringParameterInput);
	setBuiltInParameterInput('number', NumberParameterInput);
	setBuiltInParameterInput('boolean', BooleanParameterInput);
	setBuiltInParameterInput('string-enum', EnumParameterInput);
	setBuiltInParameterInput('position', NumberFieldsParameterInput);
	setBuiltInParameterInput('in-map-npc', InMapParameterInput);
	setBuiltInParameterInput('in-map-image', InMapParameterInput);
	setBuiltInParameterInput('in-map-story-event', InMapParameterInput);
	setBuiltInParameterInput('variable', VariableParameterInput);
	setBuiltInParameterInput('variable-value', VariableValueParameterInput);

	// Plain stand-ins until the special input of the kind is registered.
	for (const kind of ['map-position', 'map-rectangle-area', 'map-circle-area'])
		setBuiltInParameterInput(kind, NumberFieldsParameterInput);
	for (const kind of ['image', 'animation', 'audio', 'npc', 'player-animation-picker'])
		setBuiltInParameterInput(kind, AssetRecordParameterInput);
	setBuiltInParameterInput('dialogue-source', StringParameterInput);
	setBuiltInParameterInput('story-event-id', StoryEventParameterInput, 'bare');
	for (const kind of [
		'path',
		'npc-animation-picker',
		'npc-animation-set-picker',
		'in-map-npc-area',
		'choices',
		'map-and-position',
		'set-image-properties'
	])
		setBuiltInParameterInput(kind, JsonValueParameterInput);
}
