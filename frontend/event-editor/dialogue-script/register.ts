/** Puts the dialogue script editor into the parameter form for "dialogue-source" parameters. */
import { ParameterType } from '$runtime/actions/types';
import { registerParameterInput } from '../parameter-form/input-registry';
import DialogueSourceParameterInput from './DialogueSourceParameterInput.svelte';

export function registerDialogueScriptEditor(): () => void {
	return registerParameterInput(ParameterType.DialogueSource, DialogueSourceParameterInput);
}
