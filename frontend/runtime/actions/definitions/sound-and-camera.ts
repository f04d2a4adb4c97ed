import { ParameterType, type ActionDefinition } from '../types';
import { builtIn } from './common';

export const playSoundAction: ActionDefinition = builtIn({
	type: 'playSoundAction',
	name: 'Play sound',
	description: 'Play a sound effect.',
	meta: { category: 'Music & sound' },
	parameterDefs: {
		audioId: {
			label: 'Audio',
			description: 'Audio asset to play.',
			type: ParameterType.Audio,
			defaultValue: '',
			previewInActionsList: true
		},
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the sound finishes playing.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		}
	}
});

export const setBackgroundMusicAction: ActionDefinition = builtIn({
	type: 'setBackgroundMusicAction',
	name: 'Set background music',
	description: 'Play background music on a loop.',
	meta: { category: 'Music & sound' },
	parameterDefs: {
		audioId: {
			label: 'Audio',
			description: 'Audio asset to play.',
			type: ParameterType.Audio,
			defaultValue: '',
			previewInActionsList: true
		}
	}
});

export const stopBackgroundMusicAction: ActionDefinition = builtIn({
	type: 'stopBackgroundMusicAction',
	name: 'Stop music',
	description: 'Stop background music.',
	meta: { category: 'Music & sound' },
	parameterDefs: {}
});

export const moveCameraAction: ActionDefinition = builtIn({
	type: 'moveCameraAction',
	name: 'Move camera',
	description: 'Pan the camera along a path.',
	meta: { category: 'Camera' },
	parameterDefs: {
		path: { label: 'Path', description: 'Camera path points.', type: ParameterType.Path, defaultValue: [] },
		duration: {
			label: 'Duration',
			description: 'Total pan duration in milliseconds.',
			type: ParameterType.Number,
			defaultValue: 1000
		}
	}
});

export const shakeCameraAction: ActionDefinition = builtIn({
	type: 'shakeCameraAction',
	name: 'Shake camera',
	description: 'Shake the camera for a duration.',
	meta: { category: 'Camera' },
	parameterDefs: {
		intensity: {
			label: 'Intensity',
			description: 'Shake intensity.',
			type: ParameterType.Number,
			defaultValue: 5
		},
		duration: {
			label: 'Duration',
			description: 'Shake duration in milliseconds.',
			type: ParameterType.Number,
			defaultValue: 500
		}
	}
});

export const fadeTransitionAction: ActionDefinition = builtIn({
	type: 'fadeTransitionAction',
	name: 'Fade transition',
	description: 'Fade the screen in or out.',
	meta: { category: 'Camera' },
	parameterDefs: {
		fade: {
			label: 'Fade',
			description: 'Fade direction.',
			type: ParameterType.StringEnum,
			defaultValue: 'out',
			ui: 'dropdown',
			options: [
				{ value: 'out', label: 'Out' },
				{ value: 'in', label: 'In' }
			],
			previewInActionsList: true
		},
		fadeDuration: {
			label: 'Duration',
			description: 'Fade duration in milliseconds.',
			type: ParameterType.Number,
			defaultValue: 1000
		}
	}
});
