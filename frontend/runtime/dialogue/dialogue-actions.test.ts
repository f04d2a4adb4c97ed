import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deepCopy, defaultStory, storyStore, type ActionEntry, type Story } from '$model';
import { activeMapId } from '$model/stores/active-scene';
import { StoryRunner } from '../actions/story-runner';
import { recordingScene } from '../testing/dialogue-scene';
import { activeChoicesOverlay, cancelChoices, selectChoice } from './choices';
import { installDialogueActions } from './dialogue-actions';
import { activeDialogueOverlay, advanceDialogue, cancelDialogue } from './playback';

installDialogueActions();

const dialogue = (id: string, dialogueSource: string): ActionEntry => ({
	id,
	type: 'dialogueAction',
	name: 'Dialogue',
	dialogueSource
});

const choicesAction = (id: string, text: string, events: string[]): ActionEntry => ({
	id,
	type: 'choicesAction',
	name: 'Show choices',
	text,
	choices: events.map((storyEventId, i) => ({ text: `Go ${i}`, choiceId: `ch${i}`, storyEventId }))
});

function fixture(): Story {
	const story = deepCopy(defaultStory) as Story;
	story.maps[0].id = 'm1';
	story.maps[0].storyEvents = [
		{ id: 'ev-a', name: 'A', hidden: true, actions: [dialogue('d-a', 'You chose A')] },
		{ id: 'ev-empty', name: 'Empty', hidden: true, actions: [] }
	];
	return story;
}

/** A scene with a real runner, whose lists are followed until they finish. */
function sceneWithRunner() {
	const world = recordingScene();
	const scene = world.scene as typeof world.scene & { storyRunner: StoryRunner };
	scene.storyRunner = new StoryRunner(scene as never);
	const finished: string[] = [];
	const play = (label: string, list: ActionEntry[]) =>
		scene.storyRunner.playActions(list).then(() => {
			finished.push(label);
		});
	return { ...world, scene, finished, play };
}

const shownText = () => get(activeDialogueOverlay)?.text ?? null;
/** Lets the runner's promises settle and its timers run. */
const run = (ms: number) => vi.advanceTimersByTimeAsync(ms);

let restore: Story;
beforeEach(() => {
	vi.useFakeTimers();
	vi.spyOn(console, 'log').mockImplementation(() => {});
	restore = get(storyStore);
	storyStore.set(fixture());
	activeMapId.set('m1');
});
afterEach(() => {
	cancelDialogue();
	cancelChoices();
	activeMapId.set(null);
	storyStore.set(restore);
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('the Dialogue action', () => {
	it('holds its list until the last page is advanced, with the player frozen meanwhile', async () => {
		const { play, finished, player } = sceneWithRunner();
		play('list', [dialogue('d1', 'Page one\n\nPage two'), dialogue('d2', 'Next')]);
		await run(200);
		expect([shownText(), player.canMove]).toEqual(['Page one', false]);
		advanceDialogue(); // reveal
		advanceDialogue(); // page two
		await run(1000);
		expect(shownText()).toBe('Page two');
		advanceDialogue();
		await run(0);
		expect([shownText(), finished]).toEqual(['Next', []]);
		advanceDialogue();
		advanceDialogue();
		await run(0);
		expect([shownText(), finished, player.canMove]).toEqual([null, ['list'], true]);
	});

	it('an empty script ends at once', async () => {
		const { play, finished } = sceneWithRunner();
		play('list', [dialogue('d1', ''), dialogue('d2', '@portrait ann happy')]);
		await run(200);
		expect([shownText(), finished]).toEqual([null, ['list']]);
	});

	it('a dialogue replaced by another list ends its action, and its own list goes on', async () => {
		const { play, finished } = sceneWithRunner();
		play('first', [dialogue('d1', 'From the first list')]);
		await run(200);
		play('second', [dialogue('d2', 'From the second list')]);
		await run(200);
		expect([shownText(), finished]).toEqual(['From the second list', ['first']]);
		advanceDialogue();
		advanceDialogue();
		await run(0);
		expect(finished).toEqual(['first', 'second']);
	});

	it('a scene that shuts down takes its dialogue with it', async () => {
		const { play, finished, scene, player } = sceneWithRunner();
		const handlers: Record<string, () => void> = {};
		scene.events = {
			once: (event, callback) => (handlers[event] = callback),
			off: (event) => delete handlers[event]
		};
		play('list', [dialogue('d1', 'Hello')]);
		await run(200);
		scene.storyRunner.shutdown();
		handlers.shutdown();
		await run(0);
		expect([shownText(), finished, player.canMove, scene.playingDialogue]).toEqual([
			null,
			['list'],
			true,
			false
		]);
		expect(handlers).toEqual({});
	});
});

describe('the Show choices action', () => {
	it('plays the chosen event on the runner, then ends', async () => {
		const { play, finished, player } = sceneWithRunner();
		play('list', [choicesAction('c1', 'Which way?', ['ev-empty', 'ev-a'])]);
		await run(200);
		expect(get(activeChoicesOverlay)).toMatchObject({ prompt: 'Which way?', selectedIndex: 0 });
		expect(player.canMove).toBe(false);
		selectChoice(1);
		expect([get(activeChoicesOverlay), player.canMove]).toEqual([null, true]);
		await run(200);
		expect([shownText(), finished]).toEqual(['You chose A', []]);
		advanceDialogue();
		advanceDialogue();
		await run(0);
		expect(finished).toEqual(['list']);
	});

	it.each([
		['a choice whose event is gone warns and ends', ['ev-missing'], true],
		['without choices it ends at once and shows nothing', [], false]
	])('%s', async (_label, events, select) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { play, finished } = sceneWithRunner();
		play('list', [choicesAction('c1', '', events)]);
		await run(200);
		if (select) selectChoice(0);
		await run(0);
		expect([get(activeChoicesOverlay), finished]).toEqual([null, ['list']]);
		if (select) expect(warn).toHaveBeenCalledWith('No actions found for choice:', 'ch0');
	});

	it('choices replaced by another list end their action', async () => {
		const { play, finished } = sceneWithRunner();
		play('first', [choicesAction('c1', 'First', ['ev-a'])]);
		await run(200);
		play('second', [choicesAction('c2', 'Second', ['ev-empty'])]);
		await run(200);
		expect([get(activeChoicesOverlay)?.prompt, finished]).toEqual(['Second', ['first']]);
		selectChoice(0);
		await run(200);
		expect(finished).toEqual(['first', 'second']);
	});
});
