/** Registers the map pickers in the parameter form; the result takes them out again. */
import { registerParameterInput } from '../parameter-form/input-registry';
import MapPickerParameterInput from './MapPickerParameterInput.svelte';

export const mapPickerKinds = [
	'map-position',
	'position',
	'map-and-position',
	'map-rectangle-area',
	'map-circle-area',
	'in-map-npc-area'
] as const;

export function registerMapPickers(): () => void {
	const removals = [
		...mapPickerKinds.map((kind) => registerParameterInput(kind, MapPickerParameterInput)),
		// The path input shows its own label.
		registerParameterInput('path', MapPickerParameterInput, { layout: 'bare' })
	];
	return () => {
		for (const remove of removals) remove();
	};
}
