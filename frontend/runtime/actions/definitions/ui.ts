import { ParameterType, type ActionDefinition } from '../types';
import { builtIn, defaultImageProperties, isSet, shownWhen } from './common';

export const dialogueAction: ActionDefinition = builtIn({
	type: 'dialogueAction',
	name: 'Dialogue',
	description: 'Show dialogue text to the player.',
	meta: { category: 'UI' },
	parameterDefs: {
		dialogueSource: {
			label: 'Dialogue',
			description: 'Dialogue text content with @command support.',
			type: ParameterType.DialogueSource,
			defaultValue: '',
			previewInActionsList: true,
			columnDisplay: true
		}
	}
});

export const choicesAction: ActionDefinition = builtIn({
	type: 'choicesAction',
	name: 'Show choices',
	description: 'Present choices and branch the story based on selection.',
	meta: { category: 'UI' },
	parameterDefs: {
		text: {
			label: 'Prompt text',
			description: 'Text shown above the choices.',
			type: ParameterType.String,
			defaultValue: '',
			previewInActionsList: true
		},
		choices: {
			label: 'Choices',
			description: 'Choice options with branching events.',
			type: ParameterType.Choices,
			defaultValue: [],
			columnDisplay: true
		}
	}
});

export const showImageAction: ActionDefinition = builtIn({
	type: 'showImageAction',
	name: 'Show Image',
	description: 'Display an image overlay on screen.',
	meta: { category: 'UI' },
	parameterDefs: {
		imageId: {
			label: 'Image',
			description: 'Image asset to display.',
			type: ParameterType.Image,
			defaultValue: '',
			previewInActionsList: true
		},
		imageProperties: {
			label: 'Image properties',
			description: 'Overlay image position, scale, opacity, and rotation.',
			type: ParameterType.SetImageProperties,
			defaultValue: defaultImageProperties()
		}
	},
	parameterVisibility: {
		imageProperties: shownWhen('`imageId` is set', (values) => isSet(values.imageId))
	},
	onAdd({ action, makeId, inGameImageIds }) {
		action.imageProperties = defaultImageProperties(makeId('in-game-image', inGameImageIds));
	}
});

export const removeImageAction: ActionDefinition = builtIn({
	type: 'removeImageAction',
	name: 'Remove Image',
	description: 'Remove an image overlay from the screen.',
	meta: { category: 'UI' },
	parameterDefs: {
		inGameImageId: {
			label: 'Image',
			description: 'In-map image to remove.',
			type: ParameterType.InMapImage,
			defaultValue: '',
			previewInActionsList: true
		}
	}
});

const transitionEnabled = shownWhen(
	'`enableTransition` is true',
	(values) => values.enableTransition === true
);

export const setImagePropertiesAction: ActionDefinition = builtIn({
	type: 'setImagePropertiesAction',
	name: 'Set Image Properties',
	description: 'Set in-game image position, scale, opacity, and rotation.',
	meta: { category: 'UI' },
	parameterDefs: {
		imageProperties: {
			label: 'Image properties',
			description: 'Target image and new position/scale/opacity/rotation.',
			type: ParameterType.SetImageProperties,
			defaultValue: defaultImageProperties(),
			previewInActionsList: true
		},
		enableTransition: {
			label: 'Enable transition',
			description: 'Animate property changes with a CSS transition.',
			type: ParameterType.Boolean,
			defaultValue: false,
			ui: 'checkbox'
		},
		transitionDuration: {
			label: 'Transition duration (ms)',
			description: 'Transition duration in milliseconds.',
			type: ParameterType.Number,
			defaultValue: 500,
			min: 0,
			step: 50
		},
		transitionEasing: {
			label: 'Transition easing',
			description: 'CSS timing function used for the transition.',
			type: ParameterType.StringEnum,
			defaultValue: 'linear',
			ui: 'dropdown',
			options: [
				{ value: 'linear', label: 'Linear' },
				{ value: 'ease-in', label: 'Ease in' },
				{ value: 'ease-out', label: 'Ease out' },
				{ value: 'ease-in-out', label: 'Ease in out' }
			]
		},
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the transition finishes.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		}
	},
	parameterVisibility: {
		transitionDuration: transitionEnabled,
		transitionEasing: transitionEnabled,
		waitForCompletion: transitionEnabled
	}
});
