import { ParameterType, type ActionDefinition, type ParameterDefinition } from '../types';
import { builtIn, faceAfterMoveOptions, faceDirectionOptions, isSet, shownWhen } from './common';

export const changeActiveMapAction: ActionDefinition = builtIn({
	type: 'changeActiveMapAction',
	name: 'Change active map',
	description: 'Transfer the player to another map.',
	meta: { category: 'Player' },
	parameterDefs: {
		destination: {
			label: 'Destination',
			description: 'Target map and position.',
			type: ParameterType.MapAndPosition,
			defaultValue: { mapId: '' },
			previewInActionsList: true
		}
	}
});

export const togglePlayerMovementAction: ActionDefinition = builtIn({
	type: 'togglePlayerMovementAction',
	name: 'Toggle player movement',
	description: 'Enable, disable, or toggle player movement.',
	meta: { category: 'Player' },
	parameterDefs: {
		mode: {
			label: 'Mode',
			description: 'Whether to enable, disable, or toggle movement.',
			type: ParameterType.StringEnum,
			defaultValue: 'disable',
			ui: 'dropdown',
			options: [
				{ value: 'enable', label: 'Enable' },
				{ value: 'disable', label: 'Disable' },
				{ value: 'toggle', label: 'Toggle' }
			],
			previewInActionsList: true
		}
	}
});

const notInstant = shownWhen('not `instant`', (values) => !values.instant);

export const movePlayerAction: ActionDefinition = builtIn({
	type: 'movePlayerAction',
	name: 'Move player',
	description: 'Move the player to a position.',
	meta: { category: 'Player' },
	parameterDefs: {
		position: {
			label: 'Position',
			description: 'Destination position.',
			type: ParameterType.MapPosition,
			defaultValue: { x: 0, y: 0 },
			previewInActionsList: true
		},
		instant: {
			label: 'Instant',
			description: 'Teleport instead of walking.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		},
		speedMultiplier: {
			label: 'Speed multiplier',
			description: 'Multiplier for player walk speed (1 = default).',
			type: ParameterType.Number,
			defaultValue: 1,
			positive: true
		},
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the player arrives.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		},
		faceDirection: {
			label: 'Set direction after move',
			description: 'Direction to face after player moves.',
			type: ParameterType.StringEnum,
			defaultValue: 'none',
			ui: 'dropdown',
			options: faceAfterMoveOptions
		}
	},
	parameterVisibility: {
		speedMultiplier: notInstant,
		waitForCompletion: notInstant
	}
});

function animationParameter(label: string, description: string): ParameterDefinition {
	return { label, description, type: ParameterType.PlayerAnimationPicker, defaultValue: '' };
}

export const setPlayerMovementAnimationsAction: ActionDefinition = builtIn({
	type: 'setPlayerMovementAnimationsAction',
	name: 'Set player movement animations',
	description: "Change the player's movement animations.",
	meta: { category: 'Player' },
	parameterDefs: {
		up: animationParameter('Up animation', 'Animation for moving up.'),
		down: animationParameter('Down animation', 'Animation for moving down.'),
		left: animationParameter('Left animation', 'Animation for moving left.'),
		right: animationParameter('Right animation', 'Animation for moving right.'),
		idleUp: animationParameter('Idle up animation', 'Animation for idle facing up.'),
		idleDown: animationParameter('Idle down animation', 'Animation for idle facing down.'),
		idleLeft: animationParameter('Idle left animation', 'Animation for idle facing left.'),
		idleRight: animationParameter('Idle right animation', 'Animation for idle facing right.')
	}
});

export const playPlayerAnimationAction: ActionDefinition = builtIn({
	type: 'playPlayerAnimationAction',
	name: 'Play player animation',
	description: 'Play a one-shot animation on the player.',
	meta: { category: 'Player' },
	parameterDefs: {
		animationId: {
			label: 'Animation',
			description: 'Animation ID to play.',
			type: ParameterType.PlayerAnimationPicker,
			defaultValue: '',
			previewInActionsList: true
		},
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the animation finishes.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		}
	},
	parameterVisibility: {
		waitForCompletion: shownWhen('`animationId` is set', (values) => isSet(values.animationId))
	}
});

export const setPlayerDirectionAction: ActionDefinition = builtIn({
	type: 'setPlayerDirectionAction',
	name: 'Set player direction',
	description: 'Change the facing direction of the player.',
	meta: { category: 'Player' },
	parameterDefs: {
		direction: {
			label: 'Direction',
			description: 'Direction to face.',
			type: ParameterType.StringEnum,
			defaultValue: 'down',
			ui: 'dropdown',
			options: faceDirectionOptions,
			previewInActionsList: true
		}
	}
});
