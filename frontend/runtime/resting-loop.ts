/**
 * The game loop at rest in the editor. While nothing on the map moves (no tween, camera effect,
 * timer, scene change or load pending), the loop sleeps and draws no frames, so an editor left
 * alone costs next to nothing. It wakes for the next frame on input on the game (and on any key:
 * the framework reads keys in its step), a change of the story or the active map, a resize of the
 * game's element, a scene operation, and whenever code that changes what the map shows asks with
 * `requestGameFrames`; it then draws a couple of frames and sleeps again once nothing is pending.
 * Animated sprites in view wake it when their next frame is due, so they play at their own frame
 * rate and cost nothing out of view. Outside the editor mode the loop runs as always.
 */
import type Phaser from 'phaser';
import type { Readable } from 'svelte/store';

/** Frames drawn after each wake before the loop may sleep again. */
const wakeFrames = 2;
const frameMs = 1000 / 60;
/**
 * The longest step a timed wake hands the game beyond the time it was due: a wake that comes late
 * (a page in the background) does not make animations jump.
 */
const lateStepMs = 50;

const pointerEvents = [
	'pointerdown',
	'pointermove',
	'pointerup',
	'pointercancel',
	'pointerover',
	'pointerout',
	'wheel',
	'touchstart',
	'touchmove',
	'touchend',
	'touchcancel',
	'gesturestart',
	'gesturechange',
	'gestureend'
];
const pressEvents = new Set(['pointerdown', 'touchstart']);
const releaseEvents = new Set(['pointerup', 'pointercancel', 'touchend', 'touchcancel']);

// The framework's names, spelt out so that this module does not load the framework itself.
const postRender = 'postrender';
const gameDestroyed = 'destroy';
const gameBooted = 'boot';
/**
 * Scene states from "start" to "creating": the scene is being started, loaded or created. A scene
 * added but never started stays in "init" (every map scene but the shown one): it needs no frames.
 */
const sceneStarting = 2;
const sceneCreating = 4;
const sceneRunning = 5;

interface AnimatedObject {
	visible?: boolean;
	anims?: {
		isPlaying: boolean;
		hasStarted: boolean;
		accumulator: number;
		nextTick: number;
		delayCounter: number;
		timeScale: number;
		currentAnim?: { paused?: boolean; frames?: unknown[] } | null;
		animationManager?: { globalTimeScale?: number };
	};
	list?: unknown[];
	getBounds?: () => Phaser.Geom.Rectangle;
}

interface SceneManagerInternals {
	_queue?: unknown[];
	_pending?: unknown[];
	queueOp?: (...args: unknown[]) => unknown;
}

interface ClockInternals {
	paused?: boolean;
	timeScale?: number;
	_active?: Phaser.Time.TimerEvent[];
	_pendingInsertion?: unknown[];
}

function overlaps(a: Phaser.Geom.Rectangle, b: Phaser.Geom.Rectangle): boolean {
	return a.x < b.right && a.right > b.x && a.y < b.bottom && a.bottom > b.y;
}

export class RestingLoop {
	/** Frames drawn since the loop was installed, and how often it went to sleep. */
	frames = 0;
	sleeps = 0;
	private framesLeft = wakeFrames;
	private wakeFrame = 0;
	private wakeTimer: ReturnType<typeof setTimeout> | undefined;
	/** How long after going to sleep the next thing was due. */
	private dueMs = 0;
	private pressInGame = false;
	private stopped = false;
	private destroyed = false;
	private smoothStep: boolean | null = null;
	private readonly undo: (() => void)[] = [];

	constructor(
		readonly game: Phaser.Game,
		private readonly restAllowed: () => boolean,
		stores: readonly Readable<unknown>[] = []
	) {
		game.events.on(postRender, this.afterFrame, this);
		game.events.once(gameDestroyed, this.destroy, this);
		this.undo.push(() => game.events.off(postRender, this.afterFrame, this));
		for (const store of stores) {
			let first = true;
			this.undo.push(
				store.subscribe(() => {
					if (first) first = false;
					else this.request();
				})
			);
		}
		if (typeof window !== 'undefined') this.listen();
		if (game.isBooted) this.hookBooted();
		else game.events.once(gameBooted, this.hookBooted, this);
	}

	/** Whether the loop sleeps now. */
	get asleep(): boolean {
		const loop = this.game.loop as Phaser.Core.TimeStep | undefined;
		return !!loop?.started && !loop.running;
	}

	/** Draws at least `frames` more frames, waking the loop for the next animation frame when it sleeps. */
	request(frames = wakeFrames): void {
		if (this.destroyed) return;
		if (frames > this.framesLeft) this.framesLeft = frames;
		if (this.stopped || this.wakeFrame || !this.asleep) return;
		this.wakeFrame = requestAnimationFrame(() => {
			this.wakeFrame = 0;
			this.wakeNow(false);
		});
	}

	/**
	 * Stops the loop until `resume`, whatever happens (a benchmark's yardstick: the page without its
	 * game loop).
	 */
	stop(): void {
		this.stopped = true;
		this.clearWakes();
		if (this.game.loop?.running) this.game.loop.sleep();
	}

	resume(): void {
		this.stopped = false;
		this.request();
	}

	destroy(): void {
		if (this.destroyed) return;
		this.destroyed = true;
		this.clearWakes();
		for (const undo of this.undo.splice(0)) undo();
		if (current === this) current = null;
	}

	private listen(): void {
		const onKey = () => this.request();
		const onPointer = (event: Event) => {
			const host = this.game.canvas?.parentElement;
			const target = event.target;
			const inside = !!host && target instanceof Node && host.contains(target);
			if (pressEvents.has(event.type)) this.pressInGame = inside;
			// A press that began on the game goes on being the game's until its release.
			if (inside || this.pressInGame) this.request();
			if (releaseEvents.has(event.type)) this.pressInGame = false;
		};
		const onPage = () => this.request();
		// The window coming back into focus, not an element of the page taking it.
		const onFocus = (event: Event) => {
			if (!(event.target instanceof Node)) this.request();
		};
		const options = { capture: true, passive: true } as const;
		const add = (type: string, handler: (event: Event) => void) => {
			window.addEventListener(type, handler, options);
			this.undo.push(() => window.removeEventListener(type, handler, options));
		};
		add('keydown', onKey);
		add('keyup', onKey);
		for (const type of pointerEvents) add(type, onPointer);
		add('resize', onPage);
		add('focus', onFocus);
		// Back and forward may leave the editor mode (going to another mode otherwise starts a new game).
		add('popstate', onPage);
		const onVisible = () => this.request();
		document.addEventListener('visibilitychange', onVisible);
		this.undo.push(() => document.removeEventListener('visibilitychange', onVisible));
	}

	/** What can only be reached once the game has booted: its element, its canvas, its scene manager. */
	private hookBooted(): void {
		if (this.destroyed) return;
		const scale = this.game.scale;
		const parent = scale?.parent as Element | undefined;
		if (parent && typeof ResizeObserver === 'function') {
			// The framework notices a new size of its element only in its steps.
			const observer = new ResizeObserver(() => {
				scale.dirty = true;
				this.request();
			});
			observer.observe(parent);
			this.undo.push(() => observer.disconnect());
		}
		const canvas = this.game.canvas;
		if (canvas) {
			const onRestored = () => this.request();
			canvas.addEventListener('webglcontextrestored', onRestored);
			this.undo.push(() => canvas.removeEventListener('webglcontextrestored', onRestored));
		}
		// Starting, switching, sleeping or waking a scene is queued for the next step.
		const manager = this.game.scene as unknown as SceneManagerInternals;
		const queueOp = manager.queueOp;
		if (typeof queueOp === 'function') {
			manager.queueOp = (...args: unknown[]) => {
				this.request();
				return queueOp.apply(manager, args);
			};
			this.undo.push(() => {
				manager.queueOp = queueOp;
			});
		}
	}

	private clearWakes(): void {
		if (this.wakeFrame) cancelAnimationFrame(this.wakeFrame);
		this.wakeFrame = 0;
		clearTimeout(this.wakeTimer);
		this.wakeTimer = undefined;
	}

	private afterFrame(): void {
		this.frames++;
		if (this.destroyed) return;
		if (this.stopped) {
			this.game.loop.sleep();
			return;
		}
		const loop = this.game.loop;
		if (!this.restAllowed()) {
			// The game is played: it runs as always, smoothing its steps.
			if (this.smoothStep !== null) loop.smoothStep = this.smoothStep;
			this.smoothStep = null;
			this.framesLeft = wakeFrames;
			return;
		}
		// In the editor a step is the time since the last one: an animation woken after a rest
		// must advance by the time it rested, not by an average of the frames before.
		if (this.smoothStep === null) {
			this.smoothStep = loop.smoothStep;
			loop.smoothStep = false;
		}
		if (this.framesLeft > 0) this.framesLeft--;
		if (this.framesLeft > 0 || this.busy()) return;
		this.sleep();
	}

	private sleep(): void {
		this.game.loop.sleep();
		this.sleeps++;
		this.clearWakes();
		const due = this.nextDue();
		this.dueMs = due ?? 0;
		if (due !== null)
			this.wakeTimer = setTimeout(() => {
				this.wakeTimer = undefined;
				this.wakeFrame ||= requestAnimationFrame(() => {
					this.wakeFrame = 0;
					this.wakeNow(true);
				});
			}, due);
	}

	/**
	 * Wakes the loop now (inside an animation frame). The first step is one frame long after input,
	 * and the time since the last step after a timed wake (at most a little more than was due), so
	 * that an animation advances by one frame per wake and keeps its pace.
	 */
	private wakeNow(timed: boolean): void {
		const loop = this.game.loop as Phaser.Core.TimeStep | undefined;
		if (!loop || this.destroyed || this.stopped || loop.running || !loop.started || !this.game.isRunning)
			return;
		this.clearWakes();
		const now = performance.now();
		const step = timed ? Math.min(Math.max(now - loop.lastTime, frameMs), this.dueMs + lateStepMs) : frameMs;
		loop.lastTime = now - step;
		if (this.framesLeft < 1) this.framesLeft = 1;
		loop.wake();
	}

	/** Something runs that needs every frame: a scene being started or loaded, a tween, a camera effect. */
	private busy(): boolean {
		const manager = this.game.scene as unknown as Phaser.Scenes.SceneManager & SceneManagerInternals;
		if ((manager._queue?.length ?? 0) > 0 || (manager._pending?.length ?? 0) > 0) return true;
		for (const scene of manager.getScenes(false) as Phaser.Scene[]) {
			const status = scene.sys.settings.status;
			if (status >= sceneStarting && status <= sceneCreating) return true;
			if (status !== sceneRunning) continue;
			if (scene.load?.isLoading?.()) return true;
			if (scene.tweens?.getTweens?.().some((tween) => tween.isPlaying())) return true;
			const clock = scene.time as unknown as ClockInternals | undefined;
			if ((clock?._pendingInsertion?.length ?? 0) > 0) return true;
			for (const camera of scene.cameras?.cameras ?? []) {
				const effects = [
					camera.fadeEffect,
					camera.flashEffect,
					camera.shakeEffect,
					camera.panEffect,
					camera.zoomEffect,
					camera.rotateToEffect
				];
				if (effects.some((effect) => effect?.isRunning)) return true;
			}
		}
		return false;
	}

	/**
	 * Milliseconds until the next thing due in an active, visible scene: the next frame of an
	 * animation in view, or a timer; null when nothing is.
	 */
	private nextDue(): number | null {
		let due = Infinity;
		for (const scene of this.game.scene.getScenes(true) as Phaser.Scene[]) {
			if (scene.sys.settings.status !== sceneRunning || !scene.sys.isVisible()) continue;
			const clock = scene.time as unknown as ClockInternals | undefined;
			if (clock && !clock.paused)
				for (const timer of clock._active ?? []) {
					if (timer.paused) continue;
					const scale = (timer.timeScale || 1) * (clock.timeScale || 1);
					due = Math.min(due, Math.max(0, timer.getRemaining()) / scale);
				}
			const view = scene.cameras?.main?.worldView;
			const visit = (objects: readonly unknown[]) => {
				for (const object of objects as AnimatedObject[]) {
					if (!object || object.visible === false) continue;
					if (object.list) visit(object.list);
					const anims = object.anims;
					const animation = anims?.currentAnim;
					if (!anims?.isPlaying || !animation || animation.paused) continue;
					if ((animation.frames?.length ?? 0) < 2 && anims.hasStarted) continue;
					if (view && object.getBounds && !overlaps(view, object.getBounds())) continue;
					const scale = (anims.timeScale || 1) * (anims.animationManager?.globalTimeScale || 1);
					const left = anims.hasStarted
						? anims.nextTick - anims.accumulator
						: anims.delayCounter - anims.accumulator;
					due = Math.min(due, Math.max(0, left) / scale);
				}
			};
			try {
				visit(scene.sys.displayList?.list ?? []);
			} catch (error) {
				console.warn('[runtime] Could not look at the animations in view', error);
			}
		}
		return Number.isFinite(due) ? due : null;
	}
}

let current: RestingLoop | null = null;

/**
 * Lets the game's loop rest while `restAllowed` answers true; `stores` wake it when they change.
 * The last loop installed is the one `requestGameFrames` wakes.
 */
export function installRestingLoop(
	game: Phaser.Game,
	restAllowed: () => boolean,
	stores: readonly Readable<unknown>[] = []
): RestingLoop {
	current?.destroy();
	current = new RestingLoop(game, restAllowed, stores);
	return current;
}

/**
 * Asks the running game for frames: code that changes what the map shows outside input and the
 * stores (a camera moved from a panel, a layer hidden) calls it so the change is drawn.
 */
export function requestGameFrames(frames?: number): void {
	current?.request(frames);
}
