import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { writable } from 'svelte/store';
import { installRestingLoop, requestGameFrames, type RestingLoop } from './resting-loop';

type Listener = (...args: unknown[]) => void;

/** A small event emitter with the framework's on/once/off/emit. */
function emitter() {
	const listeners = new Map<string, { run: Listener; context: unknown; once: boolean }[]>();
	const add = (once: boolean) => (event: string, run: Listener, context?: unknown) => {
		listeners.set(event, [...(listeners.get(event) ?? []), { run, context, once }]);
	};
	return {
		on: add(false),
		once: add(true),
		off(event: string, run: Listener) {
			listeners.set(
				event,
				(listeners.get(event) ?? []).filter((entry) => entry.run !== run)
			);
		},
		emit(event: string, ...args: unknown[]) {
			for (const entry of listeners.get(event) ?? []) {
				if (entry.once) this.off(event, entry.run);
				entry.run.apply(entry.context, args);
			}
		}
	};
}

interface FakeSprite {
	visible: boolean;
	anims: Record<string, unknown>;
	getBounds(): { x: number; y: number; right: number; bottom: number };
}

/** A scene as the loop reads it: its state, tweens, clock, cameras and display list. */
function fakeScene() {
	return {
		status: 5,
		tweensPlaying: false,
		effect: false,
		sprites: [] as FakeSprite[],
		timers: [] as { paused: boolean; timeScale: number; getRemaining(): number }[],
		get sys() {
			const status = this.status;
			return {
				settings: { status },
				// The framework's rule: every state from "init" to "running" counts as active.
				isActive: () => status > 0 && status <= 5,
				isVisible: () => true,
				displayList: { list: this.sprites }
			};
		},
		get tweens() {
			return { getTweens: () => (this.tweensPlaying ? [{ isPlaying: () => true }] : []) };
		},
		get time() {
			return { paused: false, timeScale: 1, _active: this.timers, _pendingInsertion: [] };
		},
		get cameras() {
			const view = { x: 0, y: 0, right: 320, bottom: 240 };
			return {
				main: { worldView: view },
				cameras: [{ fadeEffect: { isRunning: this.effect } }]
			};
		}
	};
}

function fakeGame() {
	const scene = fakeScene();
	/** The other map scenes of the story, beside the shown one. */
	const others: ReturnType<typeof fakeScene>[] = [];
	const events = emitter();
	const queued: unknown[][] = [];
	const game = {
		events,
		isBooted: true,
		isRunning: true,
		canvas: null,
		scale: { parent: null },
		loop: {
			started: true,
			running: true,
			smoothStep: true,
			lastTime: 0,
			steps: [] as number[],
			sleep() {
				this.running = false;
			},
			wake() {
				this.running = true;
				// The framework steps at once on waking: the step is the time since the last one.
				this.steps.push(performance.now() - this.lastTime);
				events.emit('postrender');
			}
		},
		scene: {
			_queue: [] as unknown[],
			_pending: [] as unknown[],
			getScenes: (active = true) => [scene, ...others].filter((each) => !active || each.sys.isActive()),
			queueOp(...args: unknown[]) {
				queued.push(args);
			}
		}
	};
	return { game, scene, others, queued, frame: () => events.emit('postrender') };
}

const sprite = (x: number, anims: Record<string, unknown>): FakeSprite => ({
	visible: true,
	anims: {
		isPlaying: true,
		hasStarted: true,
		accumulator: 0,
		nextTick: 100,
		delayCounter: 0,
		timeScale: 1,
		currentAnim: { frames: [1, 2, 3] },
		animationManager: { globalTimeScale: 1 },
		...anims
	},
	getBounds: () => ({ x, y: 10, right: x + 16, bottom: 26 })
});

let editing = true;
let loop: RestingLoop;
let fake: ReturnType<typeof fakeGame>;

beforeEach(() => {
	vi.useFakeTimers({
		toFake: [
			'setTimeout',
			'clearTimeout',
			'setInterval',
			'clearInterval',
			'requestAnimationFrame',
			'cancelAnimationFrame',
			'performance'
		]
	});
	editing = true;
	fake = fakeGame();
	loop = installRestingLoop(fake.game as never, () => editing);
});
afterEach(() => {
	loop.destroy();
	vi.useRealTimers();
});

describe('the resting loop', () => {
	it('sleeps after the frames of a wake in the editor, and a request wakes it for the next animation frame', () => {
		fake.frame();
		expect(loop.asleep).toBe(false);
		fake.frame();
		expect([loop.asleep, loop.sleeps, loop.frames]).toEqual([true, 1, 2]);
		// Nothing wakes it on its own.
		vi.advanceTimersByTime(5000);
		expect([loop.asleep, loop.frames]).toEqual([true, 2]);
		requestGameFrames();
		expect(loop.asleep).toBe(true);
		vi.advanceTimersToNextFrame();
		// Woken inside the frame with a one-frame step, then one more frame, then asleep again.
		expect(fake.game.loop.steps).toHaveLength(1);
		expect(fake.game.loop.steps[0]).toBeCloseTo(1000 / 60, 5);
		expect(loop.asleep).toBe(false);
		fake.frame();
		expect([loop.asleep, loop.sleeps]).toEqual([true, 2]);
		// In the editor a step is the real time between frames.
		expect(fake.game.loop.smoothStep).toBe(false);
	});

	it.each([
		['a scene being loaded', () => (fake.scene.status = 3)],
		['a scene operation queued', () => fake.game.scene._queue.push(['start'])],
		['a tween playing', () => (fake.scene.tweensPlaying = true)],
		['a camera effect running', () => (fake.scene.effect = true)]
	])('stays awake while %s', (_, make) => {
		make();
		for (let i = 0; i < 10; i++) fake.frame();
		expect(loop.asleep).toBe(false);
	});

	// The framework's scene states: 1 added, 2 starting, 3 loading, 4 creating, 6 paused, 7 asleep, 8 shut down.
	it.each([
		[1, true],
		[2, false],
		[3, false],
		[4, false],
		[6, true],
		[7, true],
		[8, true]
	])('beside a scene in state %i (the other maps of a story) it sleeps: %s', (status, sleeps) => {
		const other = fakeScene();
		other.status = status;
		// Even one with a tween or a timer set up before it slept.
		other.tweensPlaying = true;
		other.timers.push({ paused: false, timeScale: 1, getRemaining: () => 10 });
		fake.others.push(other);
		for (let i = 0; i < 10; i++) fake.frame();
		expect(loop.asleep).toBe(sleeps);
		if (sleeps) {
			// Nothing of that scene wakes it.
			vi.advanceTimersByTime(1000);
			expect(loop.asleep).toBe(true);
		}
	});

	it('never sleeps outside the editor mode, and steps as the game does there', () => {
		editing = false;
		for (let i = 0; i < 10; i++) fake.frame();
		expect([loop.asleep, loop.sleeps, fake.game.loop.smoothStep]).toEqual([false, 0, true]);
	});

	it('wakes a sleeping loop when the history moves, and runs on if the page left the editor mode', () => {
		fake.frame();
		fake.frame();
		expect(loop.asleep).toBe(true);
		editing = false;
		window.dispatchEvent(new PopStateEvent('popstate'));
		vi.advanceTimersToNextFrame();
		for (let i = 0; i < 5; i++) fake.frame();
		expect([loop.asleep, loop.sleeps]).toEqual([false, 1]);
	});

	it('wakes for one frame when an animation in view is due, the time slept as its step; one out of view never wakes it', () => {
		fake.scene.sprites.push(sprite(2000, { accumulator: 0, nextTick: 100 }));
		fake.frame();
		fake.frame();
		vi.advanceTimersByTime(5000);
		expect([loop.asleep, fake.game.loop.steps.length]).toEqual([true, 0]);

		fake.scene.sprites.push(sprite(100, { accumulator: 40, nextTick: 240 }));
		requestGameFrames();
		vi.advanceTimersToNextFrame();
		fake.frame();
		expect([loop.asleep, fake.game.loop.steps.length]).toEqual([true, 1]);
		// The one in view is due in 200 ms.
		vi.advanceTimersByTime(199);
		expect(fake.game.loop.steps).toHaveLength(1);
		vi.advanceTimersByTime(1);
		vi.advanceTimersToNextFrame();
		expect(fake.game.loop.steps).toHaveLength(2);
		expect(fake.game.loop.steps[1]).toBeGreaterThanOrEqual(200);
		expect(fake.game.loop.steps[1]).toBeLessThanOrEqual(250);
		expect(loop.asleep).toBe(true);
		// A slow animation (2 frames a second, due in 500 ms) gets its whole step in one wake; a wake
		// that comes late does not make it jump.
		fake.scene.sprites[1] = sprite(100, { accumulator: 0, nextTick: 500 });
		requestGameFrames();
		vi.advanceTimersToNextFrame();
		fake.frame();
		vi.advanceTimersByTime(500);
		vi.advanceTimersToNextFrame();
		expect(fake.game.loop.steps).toHaveLength(4);
		expect(fake.game.loop.steps[3]).toBeGreaterThanOrEqual(500);
		// As if the page had been in the background since its last frame.
		fake.game.loop.lastTime -= 3000;
		vi.advanceTimersByTime(500);
		vi.advanceTimersToNextFrame();
		expect(fake.game.loop.steps[4]).toBe(550);
	});

	it('wakes for a change of a store it follows and for a queued scene operation, not while stopped', () => {
		const story = writable(0);
		loop.destroy();
		loop = installRestingLoop(fake.game as never, () => editing, [story]);
		fake.frame();
		fake.frame();
		story.set(1);
		vi.advanceTimersToNextFrame();
		expect(loop.asleep).toBe(false);
		fake.frame();
		fake.frame();
		expect(loop.asleep).toBe(true);
		fake.game.scene.queueOp('switch', 'a', 'b');
		expect(fake.queued).toEqual([['switch', 'a', 'b']]);
		vi.advanceTimersToNextFrame();
		expect(loop.asleep).toBe(false);
		loop.stop();
		story.set(2);
		vi.advanceTimersByTime(1000);
		expect(loop.asleep).toBe(true);
		loop.resume();
		vi.advanceTimersToNextFrame();
		expect(loop.asleep).toBe(false);
	});
});
