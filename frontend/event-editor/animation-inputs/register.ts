/** Registers the NPC and player animation inputs in the parameter form; the result takes them out again. */
import { registerParameterInput } from '../parameter-form/input-registry';
import NpcAnimationParameterInput from './NpcAnimationParameterInput.svelte';
import NpcAnimationSetParameterInput from './NpcAnimationSetParameterInput.svelte';
import PlayerAnimationParameterInput from './PlayerAnimationParameterInput.svelte';

export function registerAnimationInputs(): () => void {
	const removals = [
		registerParameterInput('npc-animation-picker', NpcAnimationParameterInput),
		registerParameterInput('npc-animation-set-picker', NpcAnimationSetParameterInput, { layout: 'bare' }),
		registerParameterInput('player-animation-picker', PlayerAnimationParameterInput)
	];
	return () => {
		for (const remove of removals) remove();
	};
}
