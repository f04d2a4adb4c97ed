import '../testing/canvas-2d-stub';
import Phaser from 'phaser';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sceneSnapshots, type ActionEntry } from '$model';
import { installActionExecute } from '../actions/execute-seams';
import { setVariable, stopEvent } from '../actions/executes/control-flow';
import { StoryRunner } from '../actions/story-runner';
import type { Action, EndAction } from '../actions/types';
import { playerInteractEvent } from '../actors/joystick';
import type { MapScene } from '../map-scene';
import { RuntimeVariables } from '../runtime-variables';
import { restoreMapFromSnapshot } from '../saves/restore-map';
import { installStoryEventActions, type InMapStoryEvent } from './story-event-actions';
import { type TriggerArea } from './trigger-area';
import { InteractTrigger, TouchTrigger } from './triggers';

// The framework's own ES build: its package entry needs a debugging add-on that is not installed.
vi.mock('phaser', async () => {
	// @ts-expect-error the ES build carries no declarations of its own
	const built = await import('phaser/dist/phaser.esm.js');
	return { ...built, default: built.default ?? built };
});

installStoryEventActions();

/** A player whose bounds are a 16 x 16 box around (x, y), as a sprite's are. */
function player(x = 0, y = 0) {
	return {
		x,
		y,
		getBounds(out = new Phaser.Geom.Rectangle()) {
			return out.setTo(this.x - 8, this.y - 8, 16, 16);
		},
		moveTo(nx: number, ny: number) {
			this.x = nx;
			this.y = ny;
		}
	};
}

type Npc = { inGameCharacterId: string; x: number; y: number; active: boolean; isChasing?: boolean };

/**
 * A map scene as far as triggers reach: events, the game's events, a clock on the page's timers,
 * the player, NPCs, the map's story events and a real runner.
 */
function triggerScene(storyEvents: { id: string; actions: ActionEntry[] }[] = []) {
	let active = true;
	const scene = {
		sys: { queueDepthSort() {}, isActive: () => active },
		events: new Phaser.Events.EventEmitter(),
		game: { events: new Phaser.Events.EventEmitter() },
		add: { existing: <T>(object: T) => object },
		time: {
			delayedCall(ms: number, callback: () => void) {
				const timer = setTimeout(callback, ms);
				return { remove: () => clearTimeout(timer) };
			}
		},
		player: player(-500, -500),
		NPCs: [] as Npc[],
		map: { id: 'm1', storyEvents: storyEvents.map((event) => ({ name: event.id, hidden: false, ...event })) },
		touchTriggers: [] as { update(): void }[],
		inMapStoryEvents: [] as InMapStoryEvent[],
		storyRunner: null as unknown as StoryRunner,
		scene: { key: 'm1' },
		/** One frame: the touch triggers' update, then the follow steps. */
		frame() {
			for (const trigger of [...scene.touchTriggers]) trigger.update();
			scene.events.emit(Phaser.Scenes.Events.POST_UPDATE);
		},
		setActive(value: boolean) {
			active = value;
		}
	};
	scene.storyRunner = new StoryRunner(scene as unknown as MapScene);
	return scene;
}

type TestScene = ReturnType<typeof triggerScene>;

const addEvent = (fields: Record<string, unknown>): Action => ({
	id: `add-${String(fields.instanceId ?? 'x')}`,
	type: 'addStoryEventAction',
	name: 'Add event',
	storyEventId: 'ev',
	instanceId: 'i1',
	...fields
});

/** An action that lasts until the test ends it; every play is recorded with its end. */
const hold = (id: string): Action => ({ id, type: 'dialogueAction', name: 'Dialogue', hold: true });
let holding: { id: string; end: EndAction }[];
const releaseAll = () => {
	for (const entry of holding.splice(0)) entry.end({});
};
const run = (ms: number) => vi.advanceTimersByTimeAsync(ms);
/** Plays one list on the scene's runner and lets it run for `ms`. */
async function playList(scene: TestScene, list: ActionEntry[], ms = 250): Promise<{ finished: boolean }> {
	const state = { finished: false };
	void scene.storyRunner.playActions(list).then(() => (state.finished = true));
	await run(ms);
	return state;
}

let undo: (() => void)[];
let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	vi.useFakeTimers();
	vi.spyOn(console, 'log').mockImplementation(() => {});
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	holding = [];
	undo = [
		installActionExecute('dialogueAction', (action, context) => {
			holding.push({ id: action.id, end: context.endAction });
		}),
		installActionExecute('stopEventAction', stopEvent)
	];
});
afterEach(() => {
	for (const step of undo) step();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('a trigger range', () => {
	// The player's bounds are the 16 x 16 box around its position (so 8 px on each side).
	const rect: TriggerArea = { x: 100, y: 100, width: 20, height: 20 }; // 90..110
	const circle: TriggerArea = { x: 100, y: 100, width: 20, height: 20, radius: 10 };
	// The bounds' corner (x - 8, y - 8) at (106, 108) lies on the circle: 6² + 8² = 10².
	it.each([
		['rectangle, overlapping', rect, 100, 100, true],
		['rectangle, the player on its left edge', rect, 82, 100, true],
		['rectangle, edges touching at a corner', rect, 118, 118, true],
		['rectangle, just outside', rect, 118.5, 100, false],
		['circle, the centre inside the bounds', circle, 104, 96, true],
		['circle, touched by a corner of the bounds', circle, 114, 116, true],
		['circle, a corner just outside', circle, 114.1, 116.1, false],
		// Inside the circle's bounding square but not the circle: circle mode decides.
		['circle, in its square but off the circle', circle, 117, 117, false],
		['circle, an edge on the rim', circle, 118, 100, true]
	])('%s', (_name, area, x, y, expected) => {
		for (const Kind of [InteractTrigger, TouchTrigger]) {
			const scene = triggerScene();
			scene.player.moveTo(x, y);
			const trigger = new Kind(scene as never, async () => {}, area);
			expect(trigger.inRange()).toBe(expected);
		}
	});

	it('takes sizes as magnitudes of at least 1 and a circle radius of at least 1', () => {
		const scene = triggerScene();
		const flat = new TouchTrigger(scene as never, async () => {}, { x: 0, y: 0, width: -30, height: 0 });
		expect([flat.width, flat.height, flat.radius, flat.useCircleRange]).toEqual([30, 1, 15, false]);
		const dot = new TouchTrigger(scene as never, async () => {}, {
			x: 0,
			y: 0,
			width: 2,
			height: 2,
			radius: 0
		});
		expect([dot.radius, dot.useCircleRange]).toEqual([1, true]);
	});
});

/** The plays of story event "ev" (each one holds until released). */
const playsOf = (scene: TestScene) => scene.inMapStoryEvents.find((entry) => entry.instanceId === 'i1');

describe('a touch trigger', () => {
	const area = { x: 100, y: 100, width: 32, height: 32 };
	const enter = (scene: TestScene) => {
		scene.player.moveTo(100, 100);
		scene.frame();
	};
	const leave = (scene: TestScene) => {
		scene.player.moveTo(300, 300);
		scene.frame();
	};

	it('with "after plays" 2 plays on two entries and is gone before the third', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		await playList(scene, [
			addEvent({
				triggerType: 'touch',
				staticArea: area,
				removeConditionType: 'after-plays',
				removeConditionCount: 2
			})
		]);
		const trigger = scene.touchTriggers[0] as TouchTrigger;
		expect(trigger).toBeInstanceOf(TouchTrigger);

		for (const expectedCount of [1, 2]) {
			enter(scene);
			await run(100 + 250);
			expect(holding.map((entry) => entry.id)).toEqual(['in-event']);
			// Standing still inside starts nothing more.
			scene.frame();
			releaseAll();
			await run(0);
			expect(holding).toEqual([]);
			if (expectedCount === 1) expect(playsOf(scene)?.playCount).toBe(1);
			leave(scene);
		}
		expect(scene.inMapStoryEvents).toEqual([]);
		expect(scene.touchTriggers).toEqual([]);
		expect(trigger.active).toBe(false);
		enter(scene);
		await run(500);
		expect(holding).toEqual([]);
	});

	it.each([
		['during the wait before the event', 50],
		['while the event plays', 400]
	])('entered again %s does not start a second play', async (_when, leaveAfter) => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		await playList(scene, [
			addEvent({ triggerType: 'touch', staticArea: area, removeConditionType: 'none' })
		]);
		enter(scene);
		await run(leaveAfter);
		leave(scene);
		enter(scene);
		leave(scene);
		enter(scene);
		await run(1000);
		expect(holding.length).toBe(1);
		releaseAll();
		await run(0);
		// Still inside when it ends: nothing new. Out and in again: one new play.
		scene.frame();
		await run(500);
		expect(holding.length).toBe(0);
		leave(scene);
		enter(scene);
		await run(400);
		expect(holding.length).toBe(1);
		releaseAll();
		await run(0);
	});
});

describe('an interact trigger', () => {
	it('plays on the interact key in range, once at a time, only while its map is shown', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		await playList(scene, [
			addEvent({
				triggerType: 'interact',
				staticArea: { x: 50, y: 50, width: 10, height: 10 },
				removeConditionType: 'none'
			})
		]);
		const interact = async () => {
			scene.game.events.emit(playerInteractEvent);
			await run(250);
		};
		await interact(); // out of range
		expect(holding.length).toBe(0);
		scene.player.moveTo(60, 50);
		scene.setActive(false);
		await interact();
		expect(holding.length).toBe(0);
		scene.setActive(true);
		await interact();
		await interact();
		expect(holding.length).toBe(1);
		releaseAll();
		await run(0);
		await interact();
		expect(holding.length).toBe(1);
		releaseAll();
		await run(0);

		// Removed: the key does nothing any more.
		await playList(scene, [
			{ id: 'rm', type: 'removeStoryEventAction', name: 'Remove event', instanceId: 'i1' }
		]);
		expect(scene.inMapStoryEvents).toEqual([]);
		expect(scene.game.events.listenerCount(playerInteractEvent)).toBe(0);
		await interact();
		expect(holding.length).toBe(0);
	});
});

describe('an NPC trigger', () => {
	const npcAdd = (inMapNpcId: string) =>
		addEvent({
			triggerType: 'interact',
			positionType: 'npc',
			npcArea: { inMapNpcId, xOffset: 4, yOffset: -6, radius: -12 },
			removeConditionType: 'none'
		});

	it('that names no NPC stays far away, out of reach', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		scene.NPCs.push({ inGameCharacterId: '', x: 0, y: 0, active: true });
		await playList(scene, [npcAdd('')]);
		scene.frame();
		const trigger = playsOf(scene)?.gameObject;
		expect([trigger?.x, trigger?.y, trigger?.radius, trigger?.width]).toEqual([100000, 100000, 16, 32]);
		scene.player.moveTo(100000, 100000 - 20);
		scene.game.events.emit(playerInteractEvent);
		await run(300);
		expect(holding.length).toBe(1); // reachable only there
	});

	it.each([
		['spawned before the trigger is placed', true],
		['spawned after the trigger is placed', false]
	])('follows its NPC %s, and holds still while that NPC chases', async (_when, before) => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		const npc: Npc = { inGameCharacterId: 'guard', x: 200, y: 200, active: true };
		if (before) scene.NPCs.push(npc);
		await playList(scene, [npcAdd('guard')]);
		const trigger = playsOf(scene)!.gameObject!;
		expect([trigger.radius, trigger.useCircleRange]).toEqual([12, true]);
		if (!before) {
			scene.frame();
			expect([trigger.x, trigger.y]).toEqual([100000, 100000]);
			scene.NPCs.push(npc);
		}
		scene.frame();
		expect([trigger.x, trigger.y]).toEqual([204, 194]);
		npc.x = 300;
		scene.frame();
		expect([trigger.x, trigger.y, trigger.followNPC]).toEqual([304, 194, npc]);

		scene.player.moveTo(300, 210); // bounds 202..218: 16 px below the centre, radius 12
		npc.isChasing = true;
		scene.game.events.emit(playerInteractEvent);
		await run(300);
		expect(holding.length).toBe(0);
		npc.isChasing = false;
		scene.game.events.emit(playerInteractEvent);
		await run(300);
		expect(holding.length).toBe(1);
		releaseAll();
		await run(0);

		// A despawned NPC leaves the trigger where it was; a respawned one takes it along again.
		npc.active = false;
		scene.NPCs = [];
		scene.frame();
		const again: Npc = { inGameCharacterId: 'guard', x: 10, y: 10, active: true };
		scene.NPCs.push(again);
		scene.frame();
		expect([trigger.x, trigger.y, trigger.followNPC]).toEqual([14, 4, again]);

		await playList(scene, [
			{ id: 'rm', type: 'removeStoryEventAction', name: 'Remove event', instanceId: 'i1' }
		]);
		expect(scene.events.listenerCount(Phaser.Scenes.Events.POST_UPDATE)).toBe(0);
	});
});

describe('Add event without a trigger', () => {
	const marker = hold('after-add');

	it('with wait starts the next action only after the event, and a Stop event in it stops the holder too', async () => {
		const scene = triggerScene([
			{ id: 'ev', actions: [hold('in-event')] },
			{ id: 'stops', actions: [{ id: 's', type: 'stopEventAction', name: 'Stop event' }, hold('never')] }
		]);
		const first = await playList(
			scene,
			[addEvent({ triggerType: 'no-trigger', waitForCompletion: true }), marker],
			1000
		);
		expect(holding.map((entry) => entry.id)).toEqual(['in-event']);
		releaseAll();
		await run(0);
		expect(holding.map((entry) => entry.id)).toEqual(['after-add']);
		releaseAll();
		await run(0);
		expect(first.finished).toBe(true);

		const second = await playList(
			scene,
			[addEvent({ storyEventId: 'stops', waitForCompletion: true }), marker],
			1000
		);
		expect([holding.length, second.finished, scene.inMapStoryEvents.length]).toEqual([0, true, 0]);
	});

	it('without wait ends at once while the event plays on', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [hold('in-event')] }]);
		await playList(scene, [addEvent({ triggerType: 'no-trigger', waitForCompletion: false }), marker], 1000);
		expect(holding.map((entry) => entry.id).sort()).toEqual(['after-add', 'in-event']);
		releaseAll();
		await run(0);
	});
});

describe('Add event and Remove event edge cases', () => {
	it('an event id the map lacks is refused; an unknown event plays as an empty list and counts', async () => {
		const scene = triggerScene([]);
		const refused = await playList(scene, [addEvent({ storyEventId: '' })]);
		expect([refused.finished, scene.inMapStoryEvents.length]).toEqual([true, 0]);
		expect(warn).toHaveBeenCalledWith('Could not add event');

		await playList(scene, [
			addEvent({
				storyEventId: 'gone',
				triggerType: 'touch',
				staticArea: { x: 0, y: 0, width: 10, height: 10 },
				removeConditionType: 'after-plays',
				removeConditionCount: 3
			})
		]);
		scene.player.moveTo(0, 0);
		scene.frame();
		await run(400);
		expect(playsOf(scene)?.playCount).toBe(1);
	});

	it('a story whose actions name a deleted event or variable warns and plays on', async () => {
		undo.push(installActionExecute('setVariableAction', setVariable));
		const scene = Object.assign(triggerScene([{ id: 'ev', actions: [hold('in-ev')] }]), {
			game: {
				events: new Phaser.Events.EventEmitter(),
				variables: new RuntimeVariables({
					variables: [{ id: 'kept', name: 'Kept', type: 'number', defaultValue: 1 }]
				})
			}
		});
		scene.storyRunner = new StoryRunner(scene as unknown as MapScene);
		const setTo = (variableId: string, value: unknown): Action => ({
			id: `set-${variableId}`,
			type: 'setVariableAction',
			name: 'Set variable',
			variableId,
			value
		});
		const list: ActionEntry[] = [
			addEvent({ storyEventId: 'deleted-event' }),
			addEvent({
				id: 'touch',
				storyEventId: 'deleted-event',
				instanceId: 'i2',
				triggerType: 'touch',
				staticArea: { x: 0, y: 0, width: 10, height: 10 }
			}),
			setTo('deleted-variable', { type: 'constant', value: 5 }),
			setTo('kept', { type: 'variable', variableId: 'deleted-variable' }),
			{
				isConditional: true,
				id: 'if',
				name: 'if',
				variableId: 'deleted-variable',
				comparison: '=',
				eqaulsTo: { type: 'variable', variableId: 'kept' },
				actions: [hold('inside')]
			} as ActionEntry,
			hold('after')
		];
		const state = await playList(scene, list, 2000);
		expect(holding.map((entry) => entry.id)).toEqual(['after']);
		releaseAll();
		await run(250);
		expect(state.finished).toBe(true);
		expect(scene.game.variables.get('kept')?.value).toBe(1);
		// Touching the placed trigger of the deleted event plays nothing and breaks nothing.
		scene.player.moveTo(0, 0);
		scene.frame();
		await run(400);
		expect(holding).toEqual([]);
		const warnings = warn.mock.calls.map((call: unknown[]) => String(call[0]));
		expect(warnings).toEqual(
			expect.arrayContaining([
				'[story-events] Add event names the event "deleted-event", which no longer exists',
				'[variables] Set variable names the variable "deleted-variable", which no longer exists',
				'[variables] A conditional names the variable "deleted-variable", which no longer exists'
			])
		);
	});

	it('Remove event of an instance never placed ends normally and changes nothing', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [] }]);
		await playList(scene, [
			addEvent({
				triggerType: 'touch',
				staticArea: { x: 0, y: 0, width: 10, height: 10 },
				removeConditionType: 'none'
			})
		]);
		const before = [...scene.inMapStoryEvents];
		const removal = await playList(scene, [
			{ id: 'rm', type: 'removeStoryEventAction', name: 'Remove event', instanceId: 'nope' }
		]);
		expect([removal.finished, scene.inMapStoryEvents, scene.touchTriggers.length]).toEqual([true, before, 1]);
	});

	it('a missing static area places an entry with no trigger; a scene shutdown removes the triggers', async () => {
		const scene = triggerScene([{ id: 'ev', actions: [] }]);
		await playList(
			scene,
			[
				addEvent({ instanceId: 'none', triggerType: 'touch', staticArea: null }),
				addEvent({
					instanceId: 'i1',
					triggerType: 'interact',
					staticArea: { x: 0, y: 0, width: 4, height: 4 }
				}),
				addEvent({ instanceId: 'i2', triggerType: 'touch', staticArea: { x: 0, y: 0, width: 4, height: 4 } })
			],
			300
		);
		expect(scene.inMapStoryEvents.map((entry) => [entry.instanceId, !!entry.gameObject])).toEqual([
			['none', false],
			['i1', true],
			['i2', true]
		]);
		scene.events.emit(Phaser.Scenes.Events.SHUTDOWN);
		expect([scene.touchTriggers.length, scene.game.events.listenerCount(playerInteractEvent)]).toEqual([
			0, 0
		]);
	});
});

describe('a trigger restored from a snapshot', () => {
	it('keeps its play count and its remove condition counts on from there', async () => {
		const events = [{ id: 'ev', actions: [] }];
		const area = { x: 0, y: 0, width: 10, height: 10 };
		const scene = triggerScene(events);
		await playList(scene, [
			addEvent({
				triggerType: 'touch',
				staticArea: area,
				removeConditionType: 'after-plays',
				removeConditionCount: 2
			})
		]);
		scene.player.moveTo(0, 0);
		scene.frame();
		await run(400);
		const snapshot = await sceneSnapshots.snapshotScene(scene as never);
		expect(snapshot.activeStoryEvents).toEqual([expect.objectContaining({ instanceId: 'i1', playCount: 1 })]);

		const restored = triggerScene(events);
		await restoreMapFromSnapshot(restored as never, JSON.parse(JSON.stringify(snapshot)));
		expect(playsOf(restored)?.playCount).toBe(1);
		restored.player.moveTo(0, 0);
		restored.frame();
		await run(400);
		expect([restored.inMapStoryEvents.length, restored.touchTriggers.length]).toEqual([0, 0]);
	});
});
