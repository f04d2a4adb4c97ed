import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActionEntry, ConditionalAction } from '$model';
import { storyRestartListener } from '../game-stores';
import type { MapScene } from '../map-scene';
import { pluginRegistry } from '../plugins/plugin-registry';
import { RuntimeVariables } from '../runtime-variables';
import { installActionExecute } from './execute-seams';
import { actionsRunning } from './runner-stores';
import { StoryRunner } from './story-runner';
import type { Action, ActionContext } from './types';

/** A map scene as far as the runner reaches: its game (pause, variables) and its player. */
function fakeScene(variables: { id: string; defaultValue: unknown }[] = []) {
	const listeners = new Map<string, (() => void)[]>();
	const game = {
		isPaused: false,
		variables: new RuntimeVariables({ variables: variables as never }),
		events: {
			once(event: string, handler: () => void) {
				listeners.set(event, [...(listeners.get(event) ?? []), handler]);
			}
		},
		resume() {
			game.isPaused = false;
			const handlers = listeners.get('resume') ?? [];
			listeners.delete('resume');
			for (const handler of handlers) handler();
		}
	};
	const scene = { game, player: { kind: 'player' } } as unknown as MapScene;
	return { scene, game };
}

let played: string[];
let restore: (() => void)[];
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

/** A built-in action that records its id; `time` makes it end later, `hang` never. */
const act = (id: string, extra: Record<string, unknown> = {}): Action => ({
	id,
	type: 'dialogueAction',
	name: 'Dialogue',
	...extra
});
const wait = (id: string, time: number): Action => act(id, { time });
const stop = (id = 'stop'): Action => ({ id, type: 'stopEventAction', name: 'Stop event' });
const when = (
	variableId: string,
	comparison: string,
	value: unknown,
	actions: ActionEntry[]
): ConditionalAction => ({
	isConditional: true,
	id: `if-${variableId}`,
	variableId,
	comparison: comparison as ConditionalAction['comparison'],
	eqaulsTo: { type: 'constant', value: value as string },
	actions
});

/** Records every value `actionsRunning` publishes. */
function recordRunning(): boolean[] {
	const values: boolean[] = [];
	restore.push(actionsRunning.subscribe((value) => values.push(value)));
	return values;
}

function settled(promise: Promise<unknown>): () => boolean {
	let done = false;
	promise.then(() => (done = true));
	return () => done;
}

beforeEach(() => {
	vi.useFakeTimers();
	played = [];
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	error = vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'log').mockImplementation(() => {});
	restore = [
		installActionExecute('dialogueAction', (action, { endAction }) => {
			played.push(action.id);
			if (action.hang) return;
			if (typeof action.time === 'number') setTimeout(() => endAction(), action.time);
			else endAction();
		}),
		installActionExecute('stopEventAction', (action, { endAction }) => {
			played.push(action.id);
			endAction({ stopEvent: true });
		})
	];
});

afterEach(() => {
	for (const undo of restore.reverse()) undo();
	pluginRegistry.clear();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('story runner', () => {
	it('an empty list finishes after its wait and publishes running, then idle', async () => {
		const { scene } = fakeScene();
		const runner = new StoryRunner(scene);
		const running = recordRunning();
		const done = settled(runner.playActions([]));
		await vi.advanceTimersByTimeAsync(199);
		expect(done()).toBe(false);
		expect(runner.actionDepth).toBe(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(done()).toBe(true);
		expect(running).toEqual([false, true, false]);
		expect(runner.actionDepth).toBe(0);
		expect(runner.runningActions).toBe(false);
	});

	it('plays elements in order, each nested list after its own wait, and only conditionals that hold', async () => {
		const { scene } = fakeScene([{ id: 'gold', defaultValue: 3 }]);
		const runner = new StoryRunner(scene);
		const done = settled(
			runner.playActions([
				act('a'),
				when('gold', '>', 2, [act('b'), when('gold', '=', '3', [act('c')])]),
				when('gold', '<', 2, [act('skipped')]),
				act('d')
			])
		);
		await vi.advanceTimersByTimeAsync(200);
		expect(played).toEqual(['a']);
		await vi.advanceTimersByTimeAsync(200);
		expect(played).toEqual(['a', 'b']);
		await vi.advanceTimersByTimeAsync(199);
		expect(played).toEqual(['a', 'b']);
		await vi.advanceTimersByTimeAsync(1);
		// The false conditional plays nothing and waits for nothing.
		expect(played).toEqual(['a', 'b', 'c', 'd']);
		expect(done()).toBe(true);
	});

	it('keeps actionsRunning true while any runner still plays a list', async () => {
		const first = new StoryRunner(fakeScene().scene);
		const second = new StoryRunner(fakeScene().scene);
		const running = recordRunning();
		first.playActions([wait('short', 100)]);
		second.playActions([wait('long', 1000)]);
		await vi.advanceTimersByTimeAsync(300);
		expect(first.actionDepth).toBe(0);
		expect(get(actionsRunning)).toBe(true);
		await vi.advanceTimersByTimeAsync(1000);
		expect(get(actionsRunning)).toBe(false);
		expect(running).toEqual([false, true, false]);
	});

	it('a Stop event in a nested list ends the outer list and a concurrent one; the next list runs again', async () => {
		const { scene } = fakeScene([{ id: 'flag', defaultValue: true }]);
		const runner = new StoryRunner(scene);
		const before = get(storyRestartListener);
		const outer = settled(
			runner.playActions([
				when('flag', '=', 1, [wait('w1', 300), stop(), act('after-stop')]),
				act('outer-next')
			])
		);
		await vi.advanceTimersByTimeAsync(300);
		const concurrent = settled(runner.playActions([wait('w2', 1000), act('concurrent-next')]));
		// The nested list starts after its own wait (t = 400); its Stop event plays at t = 700.
		await vi.advanceTimersByTimeAsync(399);
		expect(played).toEqual(['w1', 'w2']);
		await vi.advanceTimersByTimeAsync(1);
		expect(played).toEqual(['w1', 'w2', 'stop']);
		expect(outer()).toBe(true);
		// The concurrent list's action in progress is not cut short: the list ends after it.
		expect(concurrent()).toBe(false);
		expect(get(actionsRunning)).toBe(true);
		await vi.advanceTimersByTimeAsync(1000);
		expect(concurrent()).toBe(true);
		expect(played).toEqual(['w1', 'w2', 'stop']);
		expect(runner.actionDepth).toBe(0);
		expect(get(actionsRunning)).toBe(false);
		// A Stop event is not a restart.
		expect(get(storyRestartListener)).toBe(before);

		const fresh = settled(runner.playActions([act('fresh')]));
		await vi.advanceTimersByTimeAsync(200);
		expect(fresh()).toBe(true);
		expect(played).toEqual(['w1', 'w2', 'stop', 'fresh']);
	});

	it('a list started while a stopped one still unwinds does not clear the stop', async () => {
		const runner = new StoryRunner(fakeScene().scene);
		runner.playActions([wait('slow', 1000), act('never-1')]);
		await vi.advanceTimersByTimeAsync(500);
		const before = get(storyRestartListener);
		runner.stopActions();
		expect(get(storyRestartListener)).toBe(before + 1);
		expect(get(actionsRunning)).toBe(false);
		const later = settled(runner.playActions([act('never-2')]));
		await vi.advanceTimersByTimeAsync(200);
		expect(later()).toBe(true);
		await vi.advanceTimersByTimeAsync(1000);
		expect(played).toEqual(['slow']);
		expect(runner.actionDepth).toBe(0);
	});

	it('a list asked for before a stop does not start after it', async () => {
		const runner = new StoryRunner(fakeScene().scene);
		const early = settled(runner.playActions([act('early')]));
		await vi.advanceTimersByTimeAsync(100);
		runner.stopActions();
		await vi.advanceTimersByTimeAsync(100);
		expect(early()).toBe(true);
		expect(played).toEqual([]);
		expect(runner.actionDepth).toBe(0);
	});

	it('holds the next element while the game is paused, until it resumes', async () => {
		const { scene, game } = fakeScene();
		const runner = new StoryRunner(scene);
		const done = settled(runner.playActions([wait('first', 100), act('second')]));
		await vi.advanceTimersByTimeAsync(250);
		game.isPaused = true;
		await vi.advanceTimersByTimeAsync(10_000);
		expect(played).toEqual(['first']);
		expect(done()).toBe(false);
		game.resume();
		await vi.advanceTimersByTimeAsync(0);
		expect(played).toEqual(['first', 'second']);
		expect(done()).toBe(true);
	});

	it('logs and skips an unknown type, a throwing execute and one whose promise fails', async () => {
		restore.push(
			installActionExecute('waitTimerAction', () => {
				throw new Error('boom');
			}),
			installActionExecute('shakeCameraAction', async () => {
				throw new Error('later');
			})
		);
		const runner = new StoryRunner(fakeScene().scene);
		const unknown = { id: 'u', type: 'teleportAction', name: 'Teleport' };
		const throwing = { id: 't', type: 'waitTimerAction', name: 'Wait timer' };
		const failing = { id: 'f', type: 'shakeCameraAction', name: 'Shake camera' };
		const done = settled(runner.playActions([unknown, act('a'), throwing, act('b'), failing, act('c')]));
		await vi.advanceTimersByTimeAsync(200);
		expect(done()).toBe(true);
		expect(played).toEqual(['a', 'b', 'c']);
		expect(warn).toHaveBeenCalledWith('No handler found for action type:', 'teleportAction');
		expect(error).toHaveBeenCalledWith(
			'Could not play action:',
			throwing,
			expect.objectContaining({ message: 'boom' })
		);
		expect(error).toHaveBeenCalledWith(
			'Could not play action:',
			failing,
			expect.objectContaining({ message: 'later' })
		);
	});

	it('a built-in type without an installed routine ends at once, saying so', async () => {
		const runner = new StoryRunner(fakeScene().scene);
		const done = settled(
			runner.playActions([{ id: 'm', type: 'moveCameraAction', name: 'Move camera' }, act('a')])
		);
		await vi.advanceTimersByTimeAsync(200);
		expect(done()).toBe(true);
		expect(played).toEqual(['a']);
		expect(warn).toHaveBeenCalledWith(expect.stringContaining('"moveCameraAction" cannot be played yet'));
	});

	it('the first endAction counts; later calls change nothing', async () => {
		restore.push(
			installActionExecute('waitTimerAction', (_action, { endAction }) => {
				endAction();
				endAction({ stopEvent: true });
			})
		);
		const runner = new StoryRunner(fakeScene().scene);
		await expect(runner.playAction({ id: 'x', type: 'waitTimerAction' })).resolves.toEqual({});
		runner.playActions([{ id: 'x', type: 'waitTimerAction' }, act('next')]);
		await vi.advanceTimersByTimeAsync(200);
		expect(played).toEqual(['next']);
	});

	it('plays plug-in actions with their pluginParams and a context; a plug-in can stop the list', async () => {
		const { scene, game } = fakeScene();
		const calls: [Record<string, unknown>, ActionContext][] = [];
		pluginRegistry.register({
			name: 'Greeter',
			version: 1,
			actions: [
				{
					name: 'Say',
					parameterDefs: {},
					execute: (params, context) => {
						calls.push([params, context]);
						setTimeout(() => context.endAction(params.stop ? { stopEvent: true } : undefined), 50);
					}
				},
				{
					name: 'Throw',
					parameterDefs: {},
					execute: () => {
						throw new Error('plug-in failure');
					}
				}
			]
		});
		const runner = new StoryRunner(scene);
		const done = settled(
			runner.playActions([
				{ id: 'p1', type: 'plugin:greeter:say', pluginParams: { text: 'hi' } },
				{ id: 'p2', type: 'plugin:greeter:say' },
				{ id: 'p3', type: 'plugin:greeter:throw' },
				{ id: 'p4', type: 'plugin:missing:say' },
				{ id: 'p5', type: 'plugin:greeter:say', pluginParams: { stop: true } },
				act('after')
			])
		);
		await vi.advanceTimersByTimeAsync(400);
		expect(done()).toBe(true);
		expect(calls.map(([params]) => params)).toEqual([{ text: 'hi' }, {}, { stop: true }]);
		const [, context] = calls[0];
		expect(context.scene).toBe(scene);
		expect(context.game).toBe(game);
		expect(context.player).toBe(scene.player);
		expect(played).toEqual([]);
		expect(error).toHaveBeenCalledWith(
			'Plugin action error [plugin:greeter:throw]:',
			expect.objectContaining({ message: 'plug-in failure' })
		);
		expect(warn).toHaveBeenCalledWith('No plugin action handler found for:', 'plugin:missing:say');
	});

	it('names an action still pending after 30 s without ending it; shutting down ends it', async () => {
		const { scene } = fakeScene();
		const runner = new StoryRunner(scene);
		const done = settled(runner.playActions([act('stuck', { hang: true, name: 'Dialogue' }), act('next')]));
		await vi.advanceTimersByTimeAsync(200 + 29_999);
		expect(warn).not.toHaveBeenCalledWith(expect.stringContaining('has not ended'));
		await vi.advanceTimersByTimeAsync(1);
		expect(warn).toHaveBeenCalledWith(
			expect.stringMatching(/"Dialogue" \(dialogueAction, id stuck\) has not ended after 30 s/)
		);
		expect(runner.pendingActions().map((action) => action.id)).toEqual(['stuck']);
		expect(get(actionsRunning)).toBe(true);

		// Stopping alone leaves the list waiting on its action, so later lists would never run.
		runner.stopActions();
		expect(get(actionsRunning)).toBe(false);
		await vi.advanceTimersByTimeAsync(60_000);
		expect(done()).toBe(false);

		runner.shutdown();
		await vi.advanceTimersByTimeAsync(0);
		expect(done()).toBe(true);
		expect(played).toEqual(['stuck']);
		expect(runner.pendingActions()).toEqual([]);
		expect(runner.actionDepth).toBe(0);

		await vi.advanceTimersByTimeAsync(0);
		runner.playActions([act('after-restart')]);
		await vi.advanceTimersByTimeAsync(200);
		expect(played).toEqual(['stuck', 'after-restart']);
	});
});

describe('conditionals', () => {
	const variables = [
		{ id: 'one', defaultValue: 1 },
		{ id: 'off', defaultValue: false },
		{ id: 'name', defaultValue: 'Ann' },
		{ id: 'unset', defaultValue: undefined }
	];
	const runner = () => new StoryRunner(fakeScene(variables).scene);
	const conditional = (
		overrides: Partial<ConditionalAction> & Record<string, unknown>
	): ConditionalAction => ({
		isConditional: true,
		id: 'c',
		variableId: 'one',
		comparison: '=',
		eqaulsTo: { type: 'constant', value: '' },
		actions: [],
		...overrides
	});

	it.each([
		['number 1 = "1"', { eqaulsTo: { type: 'constant', value: '1' } }, true],
		['boolean false = ""', { variableId: 'off', eqaulsTo: { type: 'constant', value: '' } }, true],
		[
			'"<" against a variable with no value',
			{ comparison: '<', eqaulsTo: { type: 'variable', variableId: 'unset' } },
			false
		],
		[
			'"<" from a variable that does not exist',
			{ variableId: 'ghost', comparison: '<', eqaulsTo: { type: 'constant', value: 5 } },
			false
		],
		[
			'a missing variable "=" a missing one',
			{ variableId: 'ghost', eqaulsTo: { type: 'variable', variableId: 'unset' } },
			true
		],
		['a missing variable "=" the empty string', { variableId: 'ghost' }, false],
		[
			'another variable on the right',
			{ variableId: 'name', eqaulsTo: { type: 'variable', variableId: 'name' } },
			true
		],
		['"!=" another variable', { comparison: '!=', eqaulsTo: { type: 'variable', variableId: 'name' } }, true],
		['a right side of an unknown type', { eqaulsTo: { type: 'formula', value: 1 } }, false],
		['no right side', { eqaulsTo: undefined }, false],
		['a comparison outside the six', { comparison: '==', eqaulsTo: { type: 'constant', value: 1 } }, false],
		[
			'a comparison named like an object key',
			{ comparison: 'toString', eqaulsTo: { type: 'constant', value: 1 } },
			false
		]
	])('%s: %s', (_name, overrides, expected) => {
		expect(runner().evaluateConditional(conditional(overrides as never))).toBe(expected);
	});

	it('reads the live value, not the default', () => {
		const { scene, game } = fakeScene(variables);
		game.variables.set('one', 5);
		expect(
			new StoryRunner(scene).evaluateConditional(
				conditional({ comparison: '>=', eqaulsTo: { type: 'constant', value: 5 } })
			)
		).toBe(true);
	});
});
