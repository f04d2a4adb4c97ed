/**
 * The Add event and Remove event actions: playing a story event at once, placing a trigger that
 * plays it when the player touches or interacts with an area or an NPC, counting its plays and
 * taking it off the map again.
 */
import Phaser from 'phaser';
import type { InMapStoryEventHandle } from '$model';
import { installActionExecute } from '../actions/execute-seams';
import type { Action, ActionContext, EndAction } from '../actions/types';
import type { MapScene } from '../map-scene';
import { createRemoveCondition, type RemoveCondition } from './remove-condition';
import { farAwayPosition, normaliseNpcArea, resolveTriggerArea, type NpcTriggerArea } from './trigger-area';
import {
	InteractTrigger,
	TouchTrigger,
	type FollowedNpc,
	type StoryEventTrigger,
	type TriggerScene
} from './triggers';

/** One placed trigger of a scene. */
export interface InMapStoryEvent extends InMapStoryEventHandle {
	instanceId: string;
	gameObject: StoryEventTrigger | null;
	removeCondition: RemoveCondition;
	playCount: number;
	actionParams: Record<string, unknown>;
}

/** What the story event routines need of a map scene. */
export type StoryEventScene = Pick<MapScene, 'map' | 'NPCs' | 'storyRunner' | 'inMapStoryEvents'> &
	TriggerScene;

const eventsOf = (scene: StoryEventScene) => scene.inMapStoryEvents as InMapStoryEvent[];

/** The parameters a placed trigger keeps, enough to place it again from a save. */
function placedParams(action: Action): Record<string, unknown> {
	return {
		name: action.name,
		id: action.id,
		type: 'addStoryEventAction',
		storyEventId: action.storyEventId,
		instanceId: action.instanceId,
		triggerType: action.triggerType,
		positionType: action.positionType,
		staticArea: action.staticArea,
		npcArea: action.npcArea,
		removeConditionType: action.removeConditionType,
		removeConditionCount: action.removeConditionCount
	};
}

function destroyTrigger(entry: InMapStoryEvent): void {
	try {
		entry.gameObject?.destroy();
	} catch (error) {
		console.warn('[story-events] Could not remove a trigger', error);
	}
	entry.gameObject = null;
}

function findStoryEvent(scene: StoryEventScene, storyEventId: unknown) {
	return (scene.map?.storyEvents ?? []).find((entry) => entry?.id === storyEventId);
}

/** An event deleted while actions still name it: the game says so and goes on. */
function warnGoneEvent(storyEventId: unknown): void {
	console.warn(`[story-events] Add event names the event "${String(storyEventId)}", which no longer exists`);
}

/**
 * Plays the event named by the params on the scene's runner, then applies the remove condition
 * to the placed instance of the same id, and ends the action (which, for a placed trigger, ended
 * long before).
 */
export async function playStoryEventInstance(
	actionParams: Record<string, unknown>,
	scene: StoryEventScene,
	removeCondition: RemoveCondition,
	endAction: EndAction
): Promise<void> {
	try {
		const event = findStoryEvent(scene, actionParams.storyEventId);
		await scene.storyRunner.playActions(event?.actions ?? []);

		const instanceId = actionParams.instanceId;
		if (typeof instanceId === 'string' && instanceId && removeCondition.type !== 'none') {
			const events = eventsOf(scene);
			const entry = events.find((candidate) => candidate.instanceId === instanceId);
			if (entry) {
				let remove = removeCondition.type === 'after-finish';
				if (removeCondition.type === 'after-plays') {
					entry.playCount = (entry.playCount ?? 0) + 1;
					remove = entry.playCount >= removeCondition.count;
				}
				if (remove) {
					destroyTrigger(entry);
					events.splice(events.indexOf(entry), 1);
				}
			}
		}
	} finally {
		endAction({});
	}
}

/**
 * Keeps a trigger on its NPC: now and after every scene update. An NPC that is missing or gone
 * is looked up again by its in-game id; until one is found the trigger stays where it is.
 */
function followNpc(scene: StoryEventScene, trigger: StoryEventTrigger, area: NpcTriggerArea): void {
	const step = () => {
		let npc = trigger.followNPC;
		if (!npc || !npc.active) {
			const found = (scene.NPCs ?? []).find(
				(candidate) => candidate?.inGameCharacterId === area.inMapNpcId
			) as FollowedNpc | undefined;
			if (!found || !found.active) return;
			npc = found;
			trigger.followNPC = found;
		}
		trigger.moveTo(npc.x + area.xOffset, npc.y + area.yOffset);
	};
	step();
	scene.events.on(Phaser.Scenes.Events.POST_UPDATE, step);
	trigger.unfollow = () => scene.events.off(Phaser.Scenes.Events.POST_UPDATE, step);
}

/** The Add event action. */
export function addStoryEventInstance(action: Action, context: ActionContext): Promise<void> | void {
	const scene = context.scene as unknown as StoryEventScene;
	const storyEventId = action.storyEventId;
	if (!storyEventId) {
		console.warn('Could not add event');
		context.endAction({});
		return;
	}
	// It is placed all the same and plays as an empty list.
	if (!findStoryEvent(scene, storyEventId)) warnGoneEvent(storyEventId);
	const positionType = action.positionType ?? 'static';
	const triggerType = action.triggerType;
	const removeCondition = createRemoveCondition(
		action.removeConditionType ?? 'none',
		action.removeConditionCount ?? 1
	);
	const actionParams = placedParams(action);
	const play = () => playStoryEventInstance(actionParams, scene, removeCondition, context.endAction);

	if (!triggerType || triggerType === 'no-trigger') {
		if (action.waitForCompletion ?? true) return play();
		context.endAction({});
		void play();
		return;
	}

	const isNpcPosition = positionType === 'npc';
	const npcArea = isNpcPosition ? normaliseNpcArea(action.npcArea) : null;
	const area = resolveTriggerArea({
		triggerType,
		isNpcPosition,
		staticArea: action.staticArea,
		npcArea,
		fallbackPosition: farAwayPosition
	});
	// A trigger plays its event again on every touch; only the first call of the action's end counts.
	const playFromTrigger = () => play();
	let gameObject: StoryEventTrigger | null = null;
	if (area) {
		if (triggerType === 'interact') gameObject = new InteractTrigger(scene, playFromTrigger, area);
		else if (triggerType === 'touch') gameObject = new TouchTrigger(scene, playFromTrigger, area);
	}

	const instanceId = typeof action.instanceId === 'string' ? action.instanceId : '';
	const entry: InMapStoryEvent = { instanceId, gameObject, removeCondition, playCount: 0, actionParams };
	eventsOf(scene).push(entry);

	if (gameObject && npcArea) followNpc(scene, gameObject, npcArea);
	context.endAction({});
}

/** The Remove event action: takes the placed instance of the action's instance id off the map. */
export function removeStoryEventInstance(action: Action, context: ActionContext): void {
	const scene = context.scene as unknown as StoryEventScene;
	const instanceId = action.instanceId;
	const events = eventsOf(scene);
	const found = events.find((entry) => entry.instanceId === instanceId);
	if (found) destroyTrigger(found);
	for (let i = events.length - 1; i >= 0; i--) if (events[i].instanceId === instanceId) events.splice(i, 1);
	context.endAction({});
}

let installed = false;

/** Makes the runner play Add event and Remove event actions; later calls do nothing. */
export function installStoryEventActions(): void {
	if (installed) return;
	installed = true;
	installActionExecute('addStoryEventAction', addStoryEventInstance);
	installActionExecute('removeStoryEventAction', removeStoryEventInstance);
}
