import { ParameterType, type ActionDefinition, type ParameterDefinition } from '../types';
import { builtIn, faceAfterMoveOptions, faceDirectionOptions, isSet, shownWhen } from './common';

/** The "in-map-npc" parameter naming the NPC an action works on. */
function npcParameter(description: string): ParameterDefinition {
	return {
		label: 'Character',
		description,
		type: ParameterType.InMapNpc,
		defaultValue: '',
		previewInActionsList: true,
		showPlayerOption: false
	};
}

function speedMultiplier(description: string): ParameterDefinition {
	return {
		label: 'Speed multiplier',
		description,
		type: ParameterType.Number,
		defaultValue: 1,
		positive: true
	};
}

export const spawnNPCAction: ActionDefinition = builtIn({
	type: 'spawnNPCAction',
	name: 'Spawn NPC',
	description: 'Spawn an NPC on the map.',
	meta: { category: 'NPC' },
	parameterDefs: {
		characterId: {
			label: 'Character',
			description: 'Character asset.',
			type: ParameterType.Npc,
			defaultValue: '',
			previewInActionsList: true
		},
		position: {
			label: 'Position',
			description: 'Spawn position on the map.',
			type: ParameterType.MapPosition,
			defaultValue: { x: 0, y: 0 }
		},
		inGameCharacterId: {
			label: 'In-game character ID',
			description: 'Unique in-map character ID.',
			type: ParameterType.String,
			defaultValue: '',
			hidden: true
		},
		faceDirection: {
			label: 'Face direction',
			description: 'Initial facing direction.',
			type: ParameterType.StringEnum,
			defaultValue: 'down',
			ui: 'dropdown',
			options: faceDirectionOptions
		}
	},
	onAdd({ action, makeId, inGameCharacterIds }) {
		action.inGameCharacterId = makeId('in-game-character', inGameCharacterIds);
	}
});

export const despawnNpcAction: ActionDefinition = builtIn({
	type: 'despawnNpcAction',
	name: 'Despawn NPC',
	description: 'Remove an NPC from the map.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character to remove.')
	}
});

export const setNpcVisibilityAction: ActionDefinition = builtIn({
	type: 'setNpcVisibilityAction',
	name: 'Set NPC visibility',
	description: 'Show, hide, toggle, or set opacity of an NPC.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character.'),
		mode: {
			label: 'Mode',
			description: 'Visibility mode.',
			type: ParameterType.StringEnum,
			defaultValue: 'show',
			ui: 'dropdown',
			options: [
				{ value: 'show', label: 'Show' },
				{ value: 'hide', label: 'Hide' },
				{ value: 'toggle', label: 'Toggle' },
				{ value: 'set-opacity', label: 'Set opacity' }
			]
		},
		opacity: {
			label: 'Opacity',
			description: 'Opacity value (0 to 1).',
			type: ParameterType.Number,
			defaultValue: 1,
			min: 0,
			max: 1,
			step: 0.1
		}
	},
	parameterVisibility: {
		opacity: shownWhen('`mode` is "set-opacity"', (values) => values.mode === 'set-opacity')
	}
});

const notInstant = shownWhen('not `instant`', (values) => !values.instant);

export const moveNpcAction: ActionDefinition = builtIn({
	type: 'moveNpcAction',
	name: 'Move NPC',
	description: 'Move an NPC to a position.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character.'),
		position: {
			label: 'Position',
			description: 'Destination position.',
			type: ParameterType.MapPosition,
			defaultValue: { x: 0, y: 0 }
		},
		instant: {
			label: 'Instant',
			description: 'Teleport instead of walking.',
			type: ParameterType.Boolean,
			defaultValue: false,
			ui: 'checkbox'
		},
		speedMultiplier: speedMultiplier('Multiplier for NPC walk speed (1 = default).'),
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the NPC arrives.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		},
		faceDirection: {
			label: 'Set direction after move',
			description: 'Direction to face after NPC is at destination.',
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

const routeStarts = shownWhen('`mode` is "start"', (values) => values.mode === 'start');

export const setNpcMovementRouteAction: ActionDefinition = builtIn({
	type: 'setNpcMovementRouteAction',
	name: 'Set NPC movement route',
	description: 'Start or stop an NPC following a movement route.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character.'),
		mode: {
			label: 'Mode',
			description: 'Start or stop the movement route.',
			type: ParameterType.StringEnum,
			defaultValue: 'start',
			ui: 'dropdown',
			options: [
				{ value: 'start', label: 'Start' },
				{ value: 'stop', label: 'Stop' }
			]
		},
		path: { label: 'Path', description: 'Route waypoints.', type: ParameterType.Path, defaultValue: [] },
		repeat: {
			label: 'Repeat',
			description: 'Loop the route.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		},
		speedMultiplier: speedMultiplier('Multiplier for NPC movement speed (1 = default).'),
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the route finishes (only when repeat is off).',
			type: ParameterType.Boolean,
			defaultValue: false,
			ui: 'checkbox'
		}
	},
	parameterVisibility: {
		path: routeStarts,
		repeat: routeStarts,
		speedMultiplier: routeStarts,
		waitForCompletion: routeStarts
	}
});

export const setNpcChasePlayerAction: ActionDefinition = builtIn({
	type: 'setNpcChasePlayerAction',
	name: 'Set NPC chase player',
	description: 'Start, stop, or toggle NPC chasing the player.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character.'),
		mode: {
			label: 'Mode',
			description: 'Chase mode.',
			type: ParameterType.StringEnum,
			defaultValue: 'start',
			ui: 'dropdown',
			options: [
				{ value: 'start', label: 'Start' },
				{ value: 'stop', label: 'Stop' },
				{ value: 'toggle', label: 'Toggle' }
			]
		},
		speedMultiplier: speedMultiplier('Multiplier for NPC chase speed (1 = default).')
	},
	parameterVisibility: {
		speedMultiplier: shownWhen('`mode` is "start"', (values) => values.mode === 'start')
	}
});

export const setNpcMovementAnimationsAction: ActionDefinition = builtIn({
	type: 'setNpcMovementAnimationsAction',
	name: 'Set NPC movement animations',
	description: "Change an NPC's movement animations.",
	meta: { category: 'NPC' },
	parameterDefs: {
		animationSet: {
			label: 'Animation set',
			description: 'NPC and movement animations.',
			type: ParameterType.NpcAnimationSetPicker,
			defaultValue: { inGameCharacterId: '', animations: {} },
			previewInActionsList: true
		}
	}
});

export const playNpcAnimationAction: ActionDefinition = builtIn({
	type: 'playNpcAnimationAction',
	name: 'Play NPC animation',
	description: 'Play a one-shot animation on an NPC.',
	meta: { category: 'NPC' },
	parameterDefs: {
		animation: {
			label: 'Animation',
			description: 'NPC and animation to play.',
			type: ParameterType.NpcAnimationPicker,
			defaultValue: { inGameCharacterId: '', animationId: '' },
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
		waitForCompletion: shownWhen("the animation's `inGameCharacterId` is set", (values) =>
			isSet((values.animation as { inGameCharacterId?: unknown } | undefined)?.inGameCharacterId)
		)
	}
});

export const setNpcDirectionAction: ActionDefinition = builtIn({
	type: 'setNpcDirectionAction',
	name: 'Set NPC direction',
	description: 'Change the facing direction of an NPC.',
	meta: { category: 'NPC' },
	parameterDefs: {
		inGameCharacterId: npcParameter('In-map character.'),
		direction: {
			label: 'Direction',
			description: 'Direction to face.',
			type: ParameterType.StringEnum,
			defaultValue: 'down',
			ui: 'dropdown',
			options: faceDirectionOptions
		}
	}
});
