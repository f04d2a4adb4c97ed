/**
 * Plays action lists on one map scene: the wait before each list, the game's pause, conditionals,
 * dispatch to built-in and plug-in actions, and the stop rule shared by every list of the runner.
 */
import { isConditionalAction, type ActionEntry, type ConditionalAction } from '$model';
import { bumpStoryRestartListener } from '../game-stores';
import type { MapScene } from '../map-scene';
import { pluginRegistry } from '../plugins/plugin-registry';
import { isPluginActionType } from '../plugins/plugin-slug';
import type { StoryRunnerLike } from '../scene-seams';
import type { StoryGame } from '../story-game';
import { comparisonOperators } from './comparison';
import { getActionDefinition } from './registry';
import { warnGoneVariable } from '../runtime-variables';
import { publishRunnerState } from './runner-stores';
import type { Action, ActionContext, ActionResult, EndAction } from './types';

/** The wait before the first element of every list. */
export const listStartDelayMs = 200;

/** An action still pending after this long is named in a warning (it is not ended). */
export const pendingActionWarningMs = 30_000;

/** The game's pause as the runner sees it (the framework's game). */
interface PausableGame {
	isPaused?: boolean;
	events?: { once(event: string, handler: () => void): unknown };
}

interface PendingAction {
	action: Action;
	end: EndAction;
	warning: ReturnType<typeof setTimeout>;
}

export class StoryRunner implements StoryRunnerLike {
	readonly scene: MapScene;
	/** Lists of this runner being played now, nested and concurrent ones together. */
	actionDepth = 0;
	runningActions = false;
	stoppingActions = false;
	/** Grows with every stop; a list asked for before a stop does not start after it. */
	private stopCount = 0;
	private readonly pending = new Set<PendingAction>();

	constructor(scene: MapScene) {
		this.scene = scene;
	}

	get isRunningActions(): boolean {
		return this.runningActions && !this.stoppingActions;
	}

	/** Resolves when the list has finished or was stopped; actions never make it fail. */
	async playActions(list: ActionEntry[]): Promise<void> {
		const stopsBefore = this.stopCount;
		await this.delay(listStartDelayMs);
		if (this.stopCount !== stopsBefore) return;

		this.actionDepth += 1;
		if (this.actionDepth === 1) {
			this.stoppingActions = false;
			this.runningActions = true;
			this.syncStore();
		}
		try {
			for (const entry of Array.isArray(list) ? list : []) {
				if (this.stoppingActions) break;
				await this.waitWhilePaused();
				if (this.stoppingActions) break;
				if (isConditionalAction(entry)) {
					if (this.evaluateConditional(entry)) await this.playActions(entry.actions);
					if (this.stoppingActions) break;
					continue;
				}
				try {
					const result = await this.playAction(entry as Action);
					if (result?.stopEvent === true) {
						this.stoppingActions = true;
						this.stopCount += 1;
						break;
					}
					if (this.stoppingActions) break;
				} catch (error) {
					console.error('Action error occurred:', error);
				}
			}
		} finally {
			this.actionDepth -= 1;
			if (this.actionDepth === 0) {
				this.runningActions = false;
				this.syncStore();
			}
		}
	}

	/** Stops every list of this runner, each at its next element boundary. */
	stopActions(): void {
		this.stoppingActions = true;
		this.stopCount += 1;
		this.syncStore();
		bumpStoryRestartListener();
	}

	/**
	 * Stops every list and ends every action still in progress, so the lists unwind: the scene is
	 * shutting down and nothing it shows will end them any more.
	 */
	shutdown(): void {
		this.stopActions();
		for (const entry of [...this.pending]) entry.end({});
	}

	/** The actions this runner is waiting on. */
	pendingActions(): Action[] {
		return [...this.pending].map((entry) => entry.action);
	}

	evaluateConditional(conditional: ConditionalAction): boolean {
		const variables = this.game()?.variables;
		// A variable deleted while conditionals still name it reads as no value, with a warning.
		const valueOf = (id: unknown) => {
			const variable = variables?.get(String(id));
			if (variables && !variable) warnGoneVariable('A conditional', id);
			return variable?.value;
		};
		const left = valueOf(conditional.variableId);
		const rhs = conditional.eqaulsTo as { type?: unknown; value?: unknown; variableId?: unknown } | undefined;
		let right: unknown;
		if (rhs?.type === 'constant') right = rhs.value;
		else if (rhs?.type === 'variable') right = valueOf(rhs.variableId);
		else return false;
		if (!Object.hasOwn(comparisonOperators, conditional.comparison)) return false;
		return comparisonOperators[conditional.comparison](left, right);
	}

	/** Plays one action; resolves with what it passed to `endAction`. */
	playAction(action: Action): Promise<ActionResult> {
		console.log('Playing action:', action?.name);
		let settled = false;
		let resolveResult!: (result: ActionResult) => void;
		const result = new Promise<ActionResult>((resolve) => (resolveResult = resolve));
		const entry: PendingAction = {
			action,
			end: (given) => {
				if (settled) return;
				settled = true;
				clearTimeout(entry.warning);
				this.pending.delete(entry);
				resolveResult(given && typeof given === 'object' ? given : {});
			},
			warning: setTimeout(() => {
				console.warn(
					`[actions] "${action?.name ?? action?.type}" (${action?.type}, id ${action?.id}) has not ended after ${pendingActionWarningMs / 1000} s; its list waits for it.`
				);
			}, pendingActionWarningMs)
		};
		this.pending.add(entry);
		const end = entry.end;

		try {
			const type = action?.type;
			if (isPluginActionType(type)) {
				const plugin = pluginRegistry.getAction(type);
				if (!plugin) {
					console.warn('No plugin action handler found for:', type);
					end({});
				} else {
					try {
						const params = (action.pluginParams ?? {}) as Record<string, unknown>;
						const returned = plugin.actionDef.execute(params, this.createActionContext(this.scene, end));
						this.endOnRejection(returned, end, (error) =>
							console.error(`Plugin action error [${type}]:`, error)
						);
					} catch (error) {
						console.error(`Plugin action error [${type}]:`, error);
						end({});
					}
				}
			} else {
				const definition = getActionDefinition(type);
				if (!definition) {
					console.warn('No handler found for action type:', type);
					end({});
				} else {
					const returned = definition.execute(action, this.createActionContext(this.scene, end));
					this.endOnRejection(returned, end, (error) =>
						console.error('Could not play action:', action, error)
					);
				}
			}
		} catch (error) {
			console.error('Could not play action:', action, error);
			end({});
		}
		return result;
	}

	/** An `execute` that returns a promise which fails later: log it and end the action. */
	private endOnRejection(returned: unknown, end: EndAction, log: (error: unknown) => void): void {
		if (returned && typeof (returned as PromiseLike<unknown>).then === 'function') {
			(returned as PromiseLike<unknown>).then(undefined, (error: unknown) => {
				log(error);
				end({});
			});
		}
	}

	/** Publishes whether this runner runs a list into `actionsRunning`. */
	syncStore(): void {
		publishRunnerState(this, this.isRunningActions);
	}

	createActionContext(scene: MapScene, endAction: EndAction): ActionContext {
		return { game: scene?.game as StoryGame, scene, player: scene?.player, endAction };
	}

	/** Resolves at once unless the game is paused; then on the game's next "resume". */
	waitWhilePaused(): Promise<void> {
		const game = this.scene?.game as PausableGame | undefined;
		if (!game?.isPaused || !game.events) return Promise.resolve();
		return new Promise((resolve) => game.events!.once('resume', () => resolve()));
	}

	delay(ms: number): Promise<void> {
		return new Promise((resolve) => setTimeout(resolve, ms));
	}

	private game(): StoryGame | undefined {
		return this.scene?.game as StoryGame | undefined;
	}
}
