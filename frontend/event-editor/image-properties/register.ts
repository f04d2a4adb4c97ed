/** Registers the image-properties input in the parameter form; the result takes it out again. */
import { registerParameterInput } from '../parameter-form/input-registry';
import ImagePropertiesParameterInput from './ImagePropertiesParameterInput.svelte';

export function registerImagePropertiesInput(): () => void {
	return registerParameterInput('set-image-properties', ImagePropertiesParameterInput, { layout: 'bare' });
}
