import { ParameterType, type ActionDefinition } from '../types';
import { builtIn, isSet, saveSlotOptions, shownWhen } from './common';

const triggerChosen = (values: Record<string, unknown>) =>
	isSet(values.triggerType) && values.triggerType !== 'no-trigger';

export const addStoryEventAction: ActionDefinition = builtIn({
	type: 'addStoryEventAction',
	name: 'Add event',
	description: 'Add an event trigger to the map.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		storyEventId: {
			label: 'Event',
			description: 'The event to add.',
			type: ParameterType.StoryEventId,
			defaultValue: '',
			previewInActionsList: true
		},
		triggerType: {
			label: 'Trigger type',
			description: 'How the event is triggered.',
			type: ParameterType.StringEnum,
			defaultValue: 'no-trigger',
			ui: 'dropdown',
			options: [
				{ value: 'no-trigger', label: 'No trigger' },
				{ value: 'touch', label: 'Touch' },
				{ value: 'interact', label: 'Interact' }
			]
		},
		positionType: {
			label: 'Position type',
			description: 'How the trigger position is determined.',
			type: ParameterType.StringEnum,
			defaultValue: 'static',
			ui: 'dropdown',
			options: [
				{ value: 'static', label: 'Static' },
				{ value: 'npc', label: 'NPC' }
			]
		},
		staticArea: {
			label: 'Trigger area',
			description: 'Click and drag in the map to draw the trigger area.',
			type: ParameterType.MapRectangleArea,
			defaultValue: { x: 0, y: 0, width: 16, height: 16 }
		},
		npcArea: {
			label: 'NPC trigger area',
			description: 'Pick NPC and drag in map to set offset and trigger radius.',
			type: ParameterType.InMapNpcArea,
			defaultValue: { inMapNpcId: '', xOffset: 0, yOffset: 0, radius: 16 }
		},
		removeConditionType: {
			label: 'Remove condition',
			description: 'When to remove the event.',
			type: ParameterType.StringEnum,
			defaultValue: 'after-finish',
			ui: 'dropdown',
			options: [
				{ value: 'after-finish', label: 'After finish' },
				{ value: 'after-plays', label: 'After plays' },
				{ value: 'none', label: "Don't remove" }
			]
		},
		removeConditionCount: {
			label: 'Play count',
			description: 'Number of plays before removal.',
			type: ParameterType.Number,
			defaultValue: 1,
			min: 1
		},
		waitForCompletion: {
			label: 'Wait for completion',
			description: 'Block until the event finishes playing.',
			type: ParameterType.Boolean,
			defaultValue: true,
			ui: 'checkbox'
		},
		instanceId: { label: '', type: ParameterType.String, defaultValue: '', hidden: true }
	},
	parameterVisibility: {
		positionType: shownWhen('a trigger is chosen', triggerChosen),
		removeConditionType: shownWhen('a trigger is chosen', triggerChosen),
		staticArea: shownWhen(
			'a trigger is chosen and `positionType` is not "npc"',
			(values) => triggerChosen(values) && values.positionType !== 'npc'
		),
		npcArea: shownWhen(
			'a trigger is chosen and `positionType` is "npc"',
			(values) => triggerChosen(values) && values.positionType === 'npc'
		),
		removeConditionCount: shownWhen(
			'a trigger is chosen and `removeConditionType` is "after-plays"',
			(values) => triggerChosen(values) && values.removeConditionType === 'after-plays'
		),
		waitForCompletion: shownWhen('no trigger is chosen', (values) => !triggerChosen(values))
	},
	onAdd({ action, makeId, mapStoryEvents }) {
		const used = mapStoryEvents.addStoryEventActions().map((entry) => String(entry.instanceId ?? ''));
		action.instanceId = makeId('', used);
	}
});

export const removeStoryEventAction: ActionDefinition = builtIn({
	type: 'removeStoryEventAction',
	name: 'Remove event',
	description: 'Remove an event instance from the map.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		instanceId: {
			label: 'Event',
			description: 'Added event instance to remove.',
			type: ParameterType.InMapStoryEvent,
			defaultValue: '',
			previewInActionsList: true
		}
	}
});

export const setVariableAction: ActionDefinition = builtIn({
	type: 'setVariableAction',
	name: 'Set variable',
	description: 'Set the value of a variable.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		variableId: {
			label: 'Variable',
			description: 'Variable to set.',
			type: ParameterType.Variable,
			defaultValue: '',
			previewInActionsList: true
		},
		value: {
			label: 'Value',
			description: 'Value to set.',
			type: ParameterType.VariableValue,
			defaultValue: { type: 'constant', value: '' },
			variableParamKey: 'variableId'
		}
	}
});

export const waitTimerAction: ActionDefinition = builtIn({
	type: 'waitTimerAction',
	name: 'Wait timer',
	description: 'Wait for a specified duration before continuing.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		time: {
			label: 'Time (ms)',
			description: 'Time in milliseconds.',
			type: ParameterType.Number,
			defaultValue: 2500,
			previewInActionsList: true
		}
	}
});

export const stopEventAction: ActionDefinition = builtIn({
	type: 'stopEventAction',
	name: 'Stop event',
	description: 'Stop the current event sequence.',
	meta: { category: 'Control flow' },
	parameterDefs: {}
});

export const saveGameAction: ActionDefinition = builtIn({
	type: 'saveGameAction',
	name: 'Save game',
	description: 'Save the current game state to a slot.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		slotId: {
			label: 'Save slot',
			description: 'Which slot to save to.',
			type: ParameterType.StringEnum,
			defaultValue: 'slot-1',
			ui: 'dropdown',
			options: saveSlotOptions,
			previewInActionsList: true
		},
		label: {
			label: 'Label',
			description: 'Optional display name for this save.',
			type: ParameterType.String,
			defaultValue: ''
		}
	}
});

export const loadGameAction: ActionDefinition = builtIn({
	type: 'loadGameAction',
	name: 'Load game',
	description: 'Load a saved game state from a slot.',
	meta: { category: 'Control flow' },
	parameterDefs: {
		slotId: {
			label: 'Save slot',
			description: 'Which slot to load from.',
			type: ParameterType.StringEnum,
			defaultValue: 'slot-1',
			ui: 'dropdown',
			options: saveSlotOptions,
			previewInActionsList: true
		}
	}
});
