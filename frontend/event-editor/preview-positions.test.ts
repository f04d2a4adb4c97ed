import { describe, expect, it } from 'vitest';
import type { ActionEntry, StoryEvent } from '$model';
import type { BreadcrumbPath } from './breadcrumb-path';
import {
	applyPreviewAction,
	breadcrumbActionLevels,
	emptyPreviewPositions,
	previewPositionBeforeAction,
	previewPositionsAtAction,
	previewPositionsForMap,
	replayActionsUntil
} from './preview-positions';

const spawn = (id: string, npc: string, x: number, y: number, faceDirection?: string): ActionEntry => ({
	id,
	type: 'spawnNPCAction',
	inGameCharacterId: npc,
	characterId: `char-${npc}`,
	position: { x, y },
	...(faceDirection ? { faceDirection } : {})
});
const move = (id: string, npc: string, x: number, y: number, faceDirection?: string): ActionEntry => ({
	id,
	type: 'moveNpcAction',
	inGameCharacterId: npc,
	position: { x, y },
	...(faceDirection ? { faceDirection } : {})
});
const addEvent = (id: string, storyEventId: string, triggerType?: string): ActionEntry => ({
	id,
	type: 'addStoryEventAction',
	storyEventId,
	...(triggerType ? { triggerType } : {})
});
const wait = (id: string): ActionEntry => ({ id, type: 'waitTimerAction' });
const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
	id,
	isConditional: true,
	variableId: 'v',
	comparison: '=',
	eqaulsTo: { type: 'constant', value: 1 },
	actions
});
const event = (id: string, actions: ActionEntry[]): StoryEvent => ({ id, name: id, actions });
const start = (...ids: string[]): BreadcrumbPath => ({
	source: { type: 'start' },
	segments: ids.map((actionId) => ({ actionId }))
});

describe('applyPreviewAction', () => {
	it('a move without facing keeps the spawn facing and the character', () => {
		const positions = emptyPreviewPositions();
		applyPreviewAction(positions, spawn('s', 'n1', 100, 50, 'down'));
		applyPreviewAction(positions, move('m', 'n1', 200, 50));
		expect(positions.npcs.n1).toEqual({ x: 200, y: 50, characterId: 'char-n1', faceDirection: 'down' });
		applyPreviewAction(positions, move('m2', 'n1', 210, 60, 'up'));
		expect(positions.npcs.n1.faceDirection).toBe('up');
	});

	it.each<[string, ActionEntry[], unknown]>([
		[
			'a turn of an unknown NPC creates an entry with only the facing',
			[{ id: 'd', type: 'setNpcDirectionAction', inGameCharacterId: 'n9', direction: 'left' }],
			{ npcs: { n9: { characterId: '', faceDirection: 'left' } } }
		],
		[
			'an invalid facing counts as none',
			[
				spawn('s', 'n1', 1, 2, 'sideways'),
				{ id: 'd', type: 'setNpcDirectionAction', inGameCharacterId: 'n1', direction: 'north' }
			],
			{ npcs: { n1: { x: 1, y: 2, characterId: 'char-n1' } } }
		],
		[
			'a move of an NPC never spawned has no character',
			[move('m', 'n2', 5, 6, 'right')],
			{ npcs: { n2: { x: 5, y: 6, characterId: '', faceDirection: 'right' } } }
		],
		[
			'the player: facing alone keeps the position, a move keeps the facing',
			[
				{ id: 'p1', type: 'movePlayerAction', position: { x: 10, y: 20 }, faceDirection: 'none' },
				{ id: 'p2', type: 'setPlayerDirectionAction', direction: 'up' },
				{ id: 'p3', type: 'movePlayerAction', faceDirection: 'left' },
				{ id: 'p4', type: 'movePlayerAction', position: { x: 30, y: 40 } }
			],
			{ npcs: {}, player: { x: 30, y: 40, faceDirection: 'left' } }
		],
		[
			'a lone player turn has only the facing',
			[{ id: 'p', type: 'setPlayerDirectionAction', direction: 'down' }],
			{ npcs: {}, player: { faceDirection: 'down' } }
		],
		[
			'conditionals and other actions change nothing',
			[
				conditional('c', [spawn('s', 'n1', 1, 1)]),
				wait('w'),
				{ id: 'x', type: 'spawnNPCAction', position: { x: 1, y: 1 } }
			],
			{ npcs: {} }
		]
	])('%s', (_name, actions, expected) => {
		const positions = emptyPreviewPositions();
		for (const action of actions) applyPreviewAction(positions, action);
		expect(positions).toEqual(expected);
	});
});

describe('replaying lists', () => {
	const events = [
		event('walk', [move('ew1', 'n1', 300, 300)]),
		event('talk', [move('et1', 'n1', 400, 400)]),
		event('loop', [addEvent('el1', 'loop'), move('el2', 'n1', 7, 7)])
	];

	it('a triggered add-event moves nobody; an untriggered one follows its event once', () => {
		const list = [
			spawn('s', 'n1', 0, 0),
			addEvent('a1', 'talk', 'interact'),
			addEvent('a2', 'walk', 'no-trigger'),
			move('m', 'n1', 50, 50),
			addEvent('a3', 'walk'),
			wait('target')
		];
		expect(previewPositionsAtAction(null, list, events, 'target', '').npcs.n1).toMatchObject({
			x: 50,
			y: 50
		});
		// Up to the second add of "walk": the event ran once, at the first add, before the move.
		const visited = new Set<string>();
		const positions = replayActionsUntil(list, 'a3', '', emptyPreviewPositions(), events, visited, false);
		expect(positions.npcs.n1).toMatchObject({ x: 50, y: 50 });
		expect([...visited]).toEqual(['walk']);
		// An event that adds itself is replayed once.
		expect(
			previewPositionsForMap([spawn('s', 'n1', 0, 0), addEvent('a', 'loop')], events).npcs.n1
		).toMatchObject({
			x: 7,
			y: 7
		});
	});

	it('editing an add-event action shows its event run, whatever the trigger', () => {
		const list = [spawn('s', 'n1', 0, 0), addEvent('a1', 'talk', 'touch')];
		expect(previewPositionsAtAction(null, list, events, 'a1', '').npcs.n1).toMatchObject({ x: 400, y: 400 });
		expect(previewPositionBeforeAction(null, list, events, 'a1', '', 'n1')).toMatchObject({ x: 0, y: 0 });
	});

	it('a target inside a conditional replays that conditional up to it and skips the others', () => {
		const list = [
			spawn('s', 'n1', 0, 0),
			conditional('c1', [move('c1m', 'n1', 11, 11)]),
			move('m', 'n1', 20, 20),
			conditional('c2', [
				move('c2m', 'n1', 30, 30),
				conditional('c2x', [move('x', 'n1', 99, 99)]),
				wait('target'),
				move('after', 'n1', 40, 40)
			]),
			conditional('c3', [move('c3m', 'n1', 50, 50)]),
			move('end', 'n1', 60, 60)
		];
		expect(previewPositionsAtAction(null, list, [], 'target', 'c2').npcs.n1).toMatchObject({ x: 30, y: 30 });
		expect(previewPositionsForMap(list, []).npcs.n1).toMatchObject({ x: 60, y: 60 });
	});

	it('follows nested conditionals down to the target', () => {
		const list = [
			spawn('s', 'n1', 0, 0),
			conditional('outer', [
				move('o1', 'n1', 10, 10),
				conditional('other', [move('o2', 'n1', 90, 90)]),
				conditional('inner', [move('i1', 'n1', 20, 20), move('target', 'n1', 30, 30)]),
				move('o3', 'n1', 80, 80)
			]),
			move('end', 'n1', 70, 70)
		];
		expect(previewPositionsAtAction(null, list, [], 'target', 'inner').npcs.n1).toMatchObject({
			x: 30,
			y: 30
		});
		expect(previewPositionBeforeAction(null, list, [], 'target', 'inner', 'n1')).toMatchObject({
			x: 20,
			y: 20
		});
	});

	it('without a trail replays the first event that holds the action, or nothing', () => {
		const list = [spawn('s', 'n1', 0, 0)];
		const withTarget = [event('e', [spawn('es', 'n2', 5, 5), wait('t')])];
		expect(previewPositionsAtAction(null, list, withTarget, 't', '')).toEqual({
			npcs: { n2: { x: 5, y: 5, characterId: 'char-n2' } }
		});
		expect(previewPositionsAtAction(null, list, withTarget, 'nowhere', '')).toEqual({ npcs: {} });
	});
});

describe('trails', () => {
	const events = [
		event('door', [
			move('d1', 'n1', 200, 200),
			conditional('dc', [addEvent('deep', 'inner')]),
			wait('d-target')
		]),
		event('inner', [move('i1', 'n1', 300, 300), wait('i-target')])
	];
	const startList = [
		spawn('s', 'n1', 100, 100, 'left'),
		spawn('s2', 'n2', 1, 1),
		addEvent('add', 'door', 'interact'),
		move('later', 'n2', 9, 9)
	];

	it('levels follow the add-event actions of the trail', () => {
		const levels = breadcrumbActionLevels(start('add', 'deep'), startList, events, 'i-target', '');
		expect(levels.map((level) => [level.targetActionId, level.conditionalId, level.actions.length])).toEqual([
			['add', undefined, 4],
			['deep', 'dc', 3],
			['i-target', undefined, 2]
		]);
		expect(
			breadcrumbActionLevels(
				{ source: { type: 'event', eventId: 'gone' }, segments: [] },
				startList,
				events,
				'x',
				''
			)
		).toEqual([]);
		// A segment that is not an add-event action stops the descent.
		const stopped = breadcrumbActionLevels(start('s', 'add'), startList, events, 'd-target', '');
		expect(stopped.map((level) => level.targetActionId)).toEqual(['s', 'd-target']);
	});

	it('an event reached from the start list sees the NPCs spawned there, at its own moves', () => {
		const positions = previewPositionsAtAction(start('add'), startList, events, 'd-target', '');
		expect(positions.npcs).toEqual({
			n1: { x: 200, y: 200, characterId: 'char-n1', faceDirection: 'left' },
			n2: { x: 1, y: 1, characterId: 'char-n2' }
		});
		const deeper = previewPositionsAtAction(start('add', 'deep'), startList, events, 'i-target', '');
		expect(deeper.npcs.n1).toMatchObject({ x: 300, y: 300, characterId: 'char-n1', faceDirection: 'left' });
		expect(previewPositionBeforeAction(start('add'), startList, events, 'd1', '', 'n1')).toMatchObject({
			x: 100,
			y: 100
		});
	});
});
