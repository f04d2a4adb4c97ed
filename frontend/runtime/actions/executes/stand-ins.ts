/**
 * Stand-ins for the parts of a running game the built-in routines drive, for the unit tests: a
 * map scene with its runner, camera, sounds, player and NPCs. Only the tests import this.
 */
import { RuntimeVariables } from '../../runtime-variables';
import type { MapScene } from '../../map-scene';
import { StoryRunner } from '../story-runner';
import type { Action, ActionResult } from '../types';

type Handler = () => void;

/** A tiny event emitter with `once`, `off` and `emit`. */
export class Emitter {
	private handlers = new Map<string, Handler[]>();
	once(event: string, handler: Handler): this {
		this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
		return this;
	}
	off(event: string, handler: Handler): this {
		this.handlers.set(
			event,
			(this.handlers.get(event) ?? []).filter((h) => h !== handler)
		);
		return this;
	}
	emit(event: string): void {
		const handlers = this.handlers.get(event) ?? [];
		this.handlers.delete(event);
		for (const handler of handlers) handler();
	}
	listeners(event: string): number {
		return (this.handlers.get(event) ?? []).length;
	}
}

export class StandInCamera extends Emitter {
	midPoint = { x: 100, y: 100 };
	pans: { x: number; y: number; duration: number; ease: string; force: boolean }[] = [];
	shakes: { duration: number; intensity: number }[] = [];
	fades: string[] = [];
	pan(x: number, y: number, duration: number, ease: string, force: boolean): void {
		this.pans.push({ x, y, duration, ease, force });
	}
	/** Ends the running pan at its point. */
	finishPan(): void {
		const last = this.pans[this.pans.length - 1];
		if (last) this.midPoint = { x: last.x, y: last.y };
		this.emit('camerapancomplete');
	}
	shake(duration: number, intensity: number): void {
		this.shakes.push({ duration, intensity });
	}
	fadeIn(duration: number): void {
		this.fades.push(`in ${duration}`);
	}
	fadeOut(duration: number): void {
		this.fades.push(`out ${duration}`);
	}
}

export class StandInSound extends Emitter {
	plays = 0;
	destroyed = false;
	constructor(
		public key: string,
		public loop = false
	) {
		super();
	}
	play(): void {
		this.plays += 1;
	}
	destroy(): void {
		this.destroyed = true;
	}
}

export class StandInSounds {
	sounds: StandInSound[] = [];
	constructor(private loaded: string[]) {}
	get(key: string): StandInSound | null {
		return this.sounds.find((sound) => sound.key === key) ?? null;
	}
	add(key: string): StandInSound {
		if (!this.loaded.includes(key)) throw new Error(`Audio key "${key}" not found in cache`);
		const sound = new StandInSound(key);
		this.sounds.push(sound);
		return sound;
	}
}

/** An actor with what the player and NPC routines call; walks take distance / speed seconds. */
export class StandInActor extends Emitter {
	x: number;
	y: number;
	alpha = 1;
	visible = true;
	facing: string | null = null;
	animationSet: Record<string, string> = {};
	updateBody = () => {};
	playing: { id: string; finish: () => void } | null = null;
	constructor(x = 0, y = 0) {
		super();
		this.x = x;
		this.y = y;
	}
	setPosition(x: number, y: number): this {
		this.x = x;
		this.y = y;
		return this;
	}
	setDirection(direction: string): void {
		this.facing = direction;
	}
	update(): void {}
	setAlpha(alpha: number): this {
		this.alpha = alpha;
		return this;
	}
	setVisible(visible: boolean): this {
		this.visible = visible;
		return this;
	}
	playAnimation(id: string): Promise<void> {
		return new Promise((resolve) => (this.playing = { id, finish: resolve }));
	}
	/** Ends the walk it takes at `speed` px/s to the point, then resolves on it. */
	protected walk(target: { x: number; y: number }, speed: number): Promise<void> {
		const distance = Math.hypot(target.x - this.x, target.y - this.y);
		return new Promise((resolve) =>
			setTimeout(
				() => {
					this.setPosition(target.x, target.y);
					resolve();
				},
				(distance / speed) * 1000
			)
		);
	}
	destroy(): void {
		this.emit('destroy');
	}
}

export class StandInPlayer extends StandInActor {
	speed = 80;
	disableMoveInput = false;
	enterEditor() {}
	exitEditor() {}
	removeListeners() {}
	enablePlayerMovement(): void {
		this.disableMoveInput = false;
	}
	disablePlayerMovement(): void {
		this.disableMoveInput = true;
	}
	walkToPosition(target: { x: number; y: number }, multiplier = 1): Promise<void> {
		return this.walk(target, this.speed * multiplier);
	}
}

export class StandInNpc extends StandInActor {
	speed = 70;
	isChasing = false;
	patrol: { path: unknown[]; repeat: boolean; onComplete?: () => void } | null = null;
	constructor(
		public inGameCharacterId: string,
		x = 0,
		y = 0
	) {
		super(x, y);
	}
	async walkTo(points: { x: number; y: number }[], callback?: (result: object) => void): Promise<void> {
		for (const point of points) await this.walk(point, this.speed);
		await new Promise((resolve) => setTimeout(resolve, 100));
		callback?.({});
	}
	startChase(): void {
		this.isChasing = true;
	}
	stopChase(): void {
		this.isChasing = false;
	}
	startPatrol(
		path: unknown[],
		{ repeat = true, onComplete }: { repeat?: boolean; onComplete?: () => void } = {}
	): void {
		this.stopPatrol();
		this.patrol = { path, repeat, onComplete };
	}
	stopPatrol(): void {
		const complete = this.patrol?.onComplete;
		this.patrol = null;
		complete?.();
	}
}

/** A map scene with a real runner and stand-ins for what the routines touch. */
export function standInScene(
	options: { key?: string; variables?: { id: string; defaultValue: unknown }[]; audio?: string[] } = {}
) {
	const camera = new StandInCamera();
	const player = new StandInPlayer();
	const sound = new StandInSounds(options.audio ?? []);
	const musicManager = { activeBgMusic: null as StandInSound | null, setBgMusic() {}, stopBgMusic() {} };
	const scenes: unknown[] = [];
	const game = {
		isPaused: false,
		variables: new RuntimeVariables({ variables: (options.variables ?? []) as never }),
		musicManager,
		events: { once() {} },
		scene: { getScenes: () => scenes }
	};
	const npcs: StandInNpc[] = [];
	const scene = {
		sys: { settings: { key: options.key ?? 'town' } },
		scene: { key: options.key ?? 'town' },
		game,
		player,
		camera,
		cameras: { main: camera },
		sound,
		NPCs: npcs,
		addNPC(npc: StandInNpc) {
			npcs.push(npc);
		},
		removeNPC(id: string) {
			const index = npcs.findIndex((npc) => npc.inGameCharacterId === id);
			if (index >= 0) npcs.splice(index, 1)[0].destroy();
		}
	};
	scenes.push(scene);
	const runner = new StoryRunner(scene as unknown as MapScene);
	/** Plays one action through the runner; the result tells whether and how it ended. */
	const play = (action: Partial<Action> & { type: string }) => {
		const state: { ended: boolean; result?: ActionResult } = { ended: false };
		runner.playAction({ id: 'a1', name: action.type, ...action } as Action).then((result) => {
			state.ended = true;
			state.result = result;
		});
		return state;
	};
	return { scene, game, camera, player, sound, npcs, runner, play, scenes };
}
