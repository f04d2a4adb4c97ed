import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deepCopy, defaultStory, storyStore, type Choice, type Story } from '$model';
import { recordingScene } from '../testing/dialogue-scene';
import {
	activeChoicesOverlay,
	cancelChoices,
	moveChoiceSelection,
	playingChoices,
	selectChoice,
	setChoiceSelection,
	startChoices
} from './choices';
import { advanceDialogue, cancelDialogue, playingDialogue, startDialogue } from './playback';

const choices = (count: number): Choice[] =>
	Array.from({ length: count }, (_, i) => ({
		text: `Option ${i + 1}`,
		choiceId: `c${i}`,
		storyEventId: `e${i}`
	}));

let restoreStory: Story;
beforeEach(() => {
	restoreStory = get(storyStore);
	storyStore.set(deepCopy(defaultStory) as Story);
});
afterEach(() => {
	cancelChoices();
	cancelDialogue();
	storyStore.set(restoreStory);
	vi.restoreAllMocks();
});

function setPreviewSelection(index: number) {
	storyStore.update((story) => {
		story.gameUI.choiceLayouts[0].preview.selectedIndex = index;
		return story;
	});
}

const selected = () => get(activeChoicesOverlay)?.selectedIndex;

describe('selection', () => {
	it.each([
		['down from the last wraps to the first', 3, 2, (): void => moveChoiceSelection(1), 0],
		['up from the first wraps to the last', 3, 0, (): void => moveChoiceSelection(-1), 2],
		['a big step wraps as often as needed', 3, 0, (): void => moveChoiceSelection(-7), 2],
		['hover beyond the end clamps', 3, 0, (): void => setChoiceSelection(9), 2],
		['hover below 0 clamps', 3, 2, (): void => setChoiceSelection(-4), 0],
		['the layout preview starts the selection, clamped', 2, 5, (): void => {}, 1]
	])('%s', (_label, count, preview, act, expected) => {
		setPreviewSelection(preview);
		startChoices({ prompt: 'Pick', choices: choices(count), gameScene: null, onSelect: () => {} });
		act();
		expect(selected()).toBe(expected);
	});
});

describe('picking', () => {
	it('an index of 9 among three picks the third, after the choices have closed', () => {
		const { scene, player } = recordingScene();
		const seen: unknown[] = [];
		startChoices({
			prompt: undefined,
			choices: choices(3),
			gameScene: scene,
			onSelect: (choice) =>
				seen.push(choice.choiceId, get(activeChoicesOverlay), get(playingChoices), player.canMove)
		});
		expect(get(activeChoicesOverlay)).toMatchObject({ prompt: '', selectedIndex: 0 });
		expect([player.canMove, scene.playingDialogue, get(playingChoices)]).toEqual([false, true, true]);
		selectChoice(9);
		expect(seen).toEqual(['c2', null, false, true]);
		selectChoice(0); // nothing shown any more
		expect(seen).toHaveLength(4);
	});

	it('without an index picks the selected choice', () => {
		const onSelect = vi.fn();
		startChoices({ choices: choices(3), gameScene: null, onSelect });
		moveChoiceSelection(1);
		selectChoice();
		expect(onSelect).toHaveBeenCalledWith(choices(3)[1]);
	});

	it('an empty list shows nothing and never selects', () => {
		const onSelect = vi.fn();
		const { player } = recordingScene();
		startChoices({ choices: [], gameScene: null, onSelect });
		selectChoice(0);
		expect([
			get(activeChoicesOverlay),
			get(playingChoices),
			player.canMove,
			onSelect.mock.calls.length
		]).toEqual([null, false, true, 0]);
	});

	it('a failing selection is logged', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const failure = new Error('boom');
		startChoices({ choices: choices(2), gameScene: null, onSelect: () => Promise.reject(failure) });
		selectChoice(0);
		await Promise.resolve();
		await Promise.resolve();
		expect(error).toHaveBeenCalledWith('Failed to resolve selected choice', failure);
		startChoices({
			choices: choices(2),
			gameScene: null,
			onSelect: () => {
				throw failure;
			}
		});
		selectChoice(1);
		expect(error).toHaveBeenCalledTimes(2);
	});

	it('new choices replace the shown ones, which are told so and can no longer be picked', () => {
		const first = { onSelect: vi.fn(), onReplaced: vi.fn() };
		startChoices({ choices: choices(2), gameScene: null, ...first });
		const second = { onSelect: vi.fn(), onReplaced: vi.fn() };
		startChoices({ choices: choices(3), gameScene: null, ...second });
		expect(first.onReplaced).toHaveBeenCalledTimes(1);
		selectChoice(2);
		expect(second.onSelect).toHaveBeenCalledTimes(1);
		expect(first.onSelect).not.toHaveBeenCalled();
		expect(second.onReplaced).not.toHaveBeenCalled();
	});
});

describe('dialogue and choices at once', () => {
	it.each([
		['dialogue ends first', ['dialogue', 'choices']],
		['choices end first', ['choices', 'dialogue']]
	])('the player stays frozen until both have ended: %s', (_label, order) => {
		vi.useFakeTimers();
		try {
			const { scene, player } = recordingScene();
			startDialogue({ source: 'Hi', gameScene: scene, onComplete: () => {} });
			startChoices({ choices: choices(2), gameScene: scene, onSelect: () => {} });
			const end = {
				dialogue: () => {
					advanceDialogue();
					advanceDialogue();
				},
				choices: () => selectChoice(0)
			};
			end[order[0] as 'dialogue']();
			expect([player.canMove, scene.playingDialogue]).toEqual([false, true]);
			end[order[1] as 'dialogue']();
			expect([player.canMove, scene.playingDialogue, get(playingDialogue), get(playingChoices)]).toEqual([
				true,
				false,
				false,
				false
			]);
		} finally {
			vi.useRealTimers();
		}
	});
});
