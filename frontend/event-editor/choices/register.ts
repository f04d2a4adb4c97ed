/** Registers the choices input in the parameter form; the result takes it out again. */
import { registerParameterInput } from '../parameter-form/input-registry';
import ChoicesParameterInput from './ChoicesParameterInput.svelte';

export function registerChoicesInput(): () => void {
	return registerParameterInput('choices', ChoicesParameterInput);
}
