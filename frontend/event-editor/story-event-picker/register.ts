/** Registers the story-event picker in the parameter form; the result takes it out again. */
import { registerParameterInput } from '../parameter-form/input-registry';
import StoryEventIdParameterInput from './StoryEventIdParameterInput.svelte';

export function registerStoryEventPicker(): () => void {
	return registerParameterInput('story-event-id', StoryEventIdParameterInput, { layout: 'bare' });
}
