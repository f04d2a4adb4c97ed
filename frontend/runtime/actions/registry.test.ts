import { afterEach, describe, expect, it, vi } from 'vitest';
import { generateId, type Action } from '$model';
import { pluginRegistry } from '../plugins/plugin-registry';
import { builtInActionDefinitions } from './built-in-definitions';
import {
	createAction,
	getActionDefinition,
	getActionDefinitionsByCategory,
	getAllActionDefinitions,
	isParameterVisible,
	registerActionDefinition,
	type NewActionContext
} from './registry';
import { actionCategories, newConditional, newConditionalTemplate, type ActionDefinition } from './types';

const addContext = (overrides: Partial<NewActionContext> = {}): NewActionContext => ({
	makeId: (prefix, used) => generateId(prefix, used),
	mapStoryEvents: { add: () => null, addStoryEventActions: () => [] },
	activeMapId: 'map-1',
	inGameCharacterIds: [],
	inGameImageIds: [],
	...overrides
});

afterEach(() => {
	vi.restoreAllMocks();
	pluginRegistry.clear();
});

describe('action registry', () => {
	it('holds the 33 built-ins in their order, each category in that order', () => {
		expect(getAllActionDefinitions().map((definition) => definition.type)).toEqual([
			'addStoryEventAction',
			'removeStoryEventAction',
			'setVariableAction',
			'waitTimerAction',
			'stopEventAction',
			'dialogueAction',
			'choicesAction',
			'showImageAction',
			'removeImageAction',
			'setImagePropertiesAction',
			'changeActiveMapAction',
			'togglePlayerMovementAction',
			'movePlayerAction',
			'setPlayerMovementAnimationsAction',
			'playPlayerAnimationAction',
			'setPlayerDirectionAction',
			'spawnNPCAction',
			'despawnNpcAction',
			'setNpcVisibilityAction',
			'moveNpcAction',
			'setNpcMovementRouteAction',
			'setNpcChasePlayerAction',
			'setNpcMovementAnimationsAction',
			'playNpcAnimationAction',
			'setNpcDirectionAction',
			'playSoundAction',
			'setBackgroundMusicAction',
			'stopBackgroundMusicAction',
			'moveCameraAction',
			'shakeCameraAction',
			'fadeTransitionAction',
			'saveGameAction',
			'loadGameAction'
		]);
		const names = (category: string) => getActionDefinitionsByCategory(category).map((entry) => entry.name);
		expect(names('Control flow')).toEqual([
			'Add event',
			'Remove event',
			'Set variable',
			'Wait timer',
			'Stop event',
			'Save game',
			'Load game'
		]);
		expect(names('UI')).toEqual([
			'Dialogue',
			'Show choices',
			'Show Image',
			'Remove Image',
			'Set Image Properties'
		]);
		expect(names('Music & sound')).toEqual(['Play sound', 'Set background music', 'Stop music']);
		expect(names('Camera')).toEqual(['Move camera', 'Shake camera', 'Fade transition']);
		expect(names('Player')).toHaveLength(6);
		expect(names('NPC')).toHaveLength(9);
		expect(names('Nope')).toEqual([]);
		// Every built-in sits in one of the picker's categories.
		const counted = actionCategories.reduce((sum, category) => sum + names(category).length, 0);
		expect(counted).toBe(33);
	});

	it('never answers plug-in types, even registered ones', () => {
		pluginRegistry.register({
			name: 'Greeter',
			version: 1,
			actions: [{ name: 'Say: Hello', parameterDefs: {}, execute: () => {} }]
		});
		expect(pluginRegistry.getAction('plugin:greeter:say-hello')).toBeDefined();
		expect(getActionDefinition('plugin:greeter:say-hello')).toBeUndefined();
		expect(getActionDefinition('nope')).toBeUndefined();
	});

	it('replaces a type registered twice in place, with a warning; ignores a definition without type', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const original = getActionDefinition('waitTimerAction')!;
		const replacement: ActionDefinition = { ...original, name: 'Pause' };
		try {
			registerActionDefinition(replacement);
			expect(warn).toHaveBeenCalledWith('Action type "waitTimerAction" already registered, overwriting.');
			expect(getActionDefinition('waitTimerAction')).toBe(replacement);
			expect(getAllActionDefinitions()).toHaveLength(33);
			expect(getAllActionDefinitions()[3]).toBe(replacement);

			registerActionDefinition({ ...original, type: '' });
			expect(getAllActionDefinitions()).toHaveLength(33);
		} finally {
			registerActionDefinition(original);
		}
		expect(getActionDefinition('waitTimerAction')).toBe(original);
	});

	it('shares definitions as frozen records', () => {
		const dialogue = getActionDefinition('dialogueAction')!;
		expect(Object.isFrozen(dialogue)).toBe(true);
		expect(
			Object.isFrozen(getActionDefinition('showImageAction')!.parameterDefs.imageProperties.defaultValue)
		).toBe(true);
	});
});

describe('new actions', () => {
	it('a new Dialogue action holds type, name, a fresh id and its default', () => {
		const action = createAction('dialogueAction', addContext({ usedActionIds: ['aaaa'] }))!;
		expect(action).toEqual({ type: 'dialogueAction', name: 'Dialogue', id: action.id, dialogueSource: '' });
		expect(action.id).toMatch(/^[0-9a-z]{1,8}$/);
		expect(action.id).not.toBe('aaaa');
		expect(createAction('nope', addContext())).toBeUndefined();
	});

	it('gives every action its own deep copy of the defaults', () => {
		const first = createAction('setImagePropertiesAction', addContext())!;
		const second = createAction('setImagePropertiesAction', addContext())!;
		const properties = first.imageProperties as { position: { x: number } };
		expect(properties).toEqual(second.imageProperties);
		expect(properties).not.toBe(second.imageProperties);
		properties.position.x = 7;
		expect((second.imageProperties as { position: { x: number } }).position.x).toBe(50);
		const defaults =
			getActionDefinition('setImagePropertiesAction')!.parameterDefs.imageProperties.defaultValue;
		expect((defaults as { position: { x: number } }).position.x).toBe(50);

		const route = createAction('setNpcMovementRouteAction', addContext())!;
		(route.path as unknown[]).push({ x: 1, y: 1 });
		expect(createAction('setNpcMovementRouteAction', addContext())!.path).toEqual([]);
	});

	it('fills fresh instance ids through onAdd', () => {
		const makeId = vi.fn((prefix: string, used: Iterable<string>) => generateId(prefix, used));
		const image = createAction('showImageAction', addContext({ makeId, inGameImageIds: ['img1', 'img2'] }))!;
		expect(makeId).toHaveBeenLastCalledWith('in-game-image', ['img1', 'img2']);
		const properties = image.imageProperties as Record<string, unknown>;
		expect(properties).toEqual({
			inGameImageId: properties.inGameImageId,
			position: { x: 50, y: 50 },
			scale: { x: 1, y: 1 },
			opacity: 1,
			rotation: 0
		});
		expect(properties.inGameImageId).not.toBe('');
		expect(['img1', 'img2']).not.toContain(properties.inGameImageId);

		const npc = createAction('spawnNPCAction', addContext({ makeId, inGameCharacterIds: ['npc1'] }))!;
		expect(makeId).toHaveBeenLastCalledWith('in-game-character', ['npc1']);
		expect(npc.inGameCharacterId).toMatch(/^[0-9a-z]+$/);

		const existing = [{ id: 'a', type: 'addStoryEventAction', instanceId: 'inst1' }] as Action[];
		const event = createAction(
			'addStoryEventAction',
			addContext({ makeId, mapStoryEvents: { add: () => null, addStoryEventActions: () => existing } })
		)!;
		expect(makeId).toHaveBeenLastCalledWith('', ['inst1']);
		expect(event.instanceId).toMatch(/^[0-9a-z]+$/);
		expect(event.instanceId).not.toBe('inst1');
	});

	it('a new plug-in action holds its plug-in, action name and parameter defaults', () => {
		const defaults = { lines: ['a'] };
		pluginRegistry.register({
			name: 'My Plugin',
			version: '2',
			actions: [
				{
					name: 'Say Lines',
					parameterDefs: { lines: { label: 'Lines', type: 'string', defaultValue: defaults.lines } },
					execute: () => {}
				}
			]
		});
		const action = createAction('plugin:my-plugin:say-lines', addContext())!;
		expect(action).toEqual({
			type: 'plugin:my-plugin:say-lines',
			name: 'Say Lines',
			id: action.id,
			pluginName: 'My Plugin',
			actionName: 'Say Lines',
			pluginParams: { lines: ['a'] }
		});
		expect((action.pluginParams as { lines: unknown }).lines).not.toBe(defaults.lines);
		expect(createAction('plugin:my-plugin:other', addContext())).toBeUndefined();
	});

	it('a new conditional is a fresh copy of the template, its right side under eqaulsTo', () => {
		const conditional = newConditional();
		expect(conditional).toEqual({
			isConditional: true,
			id: '',
			variableId: '',
			comparison: '=',
			eqaulsTo: { type: 'constant', value: '' },
			actions: []
		});
		conditional.actions.push({ id: 'x', type: 'stopEventAction' });
		expect(newConditionalTemplate.actions).toEqual([]);
		expect(newConditional().actions).toEqual([]);
	});
});

describe('parameter visibility', () => {
	// [type, parameter, values (missing ones take their defaults), shown]
	const cases: [string, string, Record<string, unknown>, boolean][] = [
		['addStoryEventAction', 'waitForCompletion', {}, true],
		['addStoryEventAction', 'positionType', {}, false],
		['addStoryEventAction', 'positionType', { triggerType: 'touch' }, true],
		['addStoryEventAction', 'staticArea', { triggerType: 'interact' }, true],
		['addStoryEventAction', 'staticArea', { triggerType: 'interact', positionType: 'npc' }, false],
		['addStoryEventAction', 'npcArea', { triggerType: 'interact', positionType: 'npc' }, true],
		['addStoryEventAction', 'npcArea', { positionType: 'npc' }, false],
		['addStoryEventAction', 'removeConditionCount', { triggerType: 'touch' }, false],
		[
			'addStoryEventAction',
			'removeConditionCount',
			{ triggerType: 'touch', removeConditionType: 'after-plays' },
			true
		],
		['addStoryEventAction', 'waitForCompletion', { triggerType: 'touch' }, false],
		['addStoryEventAction', 'storyEventId', { triggerType: 'touch' }, true],
		['showImageAction', 'imageProperties', {}, false],
		['showImageAction', 'imageProperties', { imageId: 'img' }, true],
		['setImagePropertiesAction', 'transitionEasing', {}, false],
		['setImagePropertiesAction', 'waitForCompletion', { enableTransition: true }, true],
		['movePlayerAction', 'speedMultiplier', {}, false],
		['movePlayerAction', 'waitForCompletion', { instant: false }, true],
		['moveNpcAction', 'speedMultiplier', {}, true],
		['moveNpcAction', 'waitForCompletion', { instant: true }, false],
		['playPlayerAnimationAction', 'waitForCompletion', {}, false],
		['playPlayerAnimationAction', 'waitForCompletion', { animationId: 'wave' }, true],
		['playNpcAnimationAction', 'waitForCompletion', {}, false],
		[
			'playNpcAnimationAction',
			'waitForCompletion',
			{ animation: { inGameCharacterId: 'n1', animationId: '' } },
			true
		],
		['setNpcVisibilityAction', 'opacity', {}, false],
		['setNpcVisibilityAction', 'opacity', { mode: 'set-opacity' }, true],
		['setNpcMovementRouteAction', 'path', {}, true],
		['setNpcMovementRouteAction', 'repeat', { mode: 'stop' }, false],
		['setNpcChasePlayerAction', 'speedMultiplier', { mode: 'toggle' }, false],
		['setNpcChasePlayerAction', 'speedMultiplier', {}, true]
	];
	it.each(cases)('%s %s with %j shown: %s', (type, key, values, shown) => {
		expect(isParameterVisible(getActionDefinition(type)!, key, values)).toBe(shown);
	});

	it('every visibility rule names a parameter of its definition', () => {
		for (const definition of builtInActionDefinitions) {
			for (const key of Object.keys(definition.parameterVisibility ?? {})) {
				expect(definition.parameterDefs, `${definition.type}.${key}`).toHaveProperty(key);
			}
		}
	});
});
