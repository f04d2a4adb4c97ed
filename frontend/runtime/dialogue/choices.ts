/**
 * Choices: one list of choices at a time, with a prompt and a selection the player moves and
 * picks. The overlay state (`activeChoicesOverlay`) is what the choices box draws. Every string in
 * it is story data to be shown as text.
 */
import { get, writable } from 'svelte/store';
import { createChoiceLayout, currentStory, type Choice, type ChoiceLayout, type Story } from '$model';
import { freezePlayer, releasePlayer, watchSceneEnd, type FreezableScene } from './player-freeze';

export interface ChoicesOverlayState {
	prompt: string;
	choices: Choice[];
	selectedIndex: number;
	layout: ChoiceLayout;
}

/** The choices shown now, or null. */
export const activeChoicesOverlay = writable<ChoicesOverlayState | null>(null);

/** True while choices are shown. */
export const playingChoices = writable(false);

export interface StartChoicesOptions {
	prompt?: string | null;
	choices: Choice[];
	gameScene: FreezableScene | null | undefined;
	/** The layout to use; the story's default when not given. */
	layoutId?: string | null;
	/** Called with the picked choice; a rejected result is logged. */
	onSelect: (choice: Choice) => unknown;
	/** Called when newer choices replace these before one was picked. */
	onReplaced?: () => void;
}

let onSelectCallback: StartChoicesOptions['onSelect'] | null = null;
let onReplacedCallback: (() => void) | null = null;
let choicesScene: FreezableScene | null = null;
let unwatchScene: (() => void) | null = null;

function clampIndex(index: number, count: number): number {
	return Math.min(Math.max(0, Math.floor(index)), count - 1);
}

/**
 * The layout with the id, else (no id given) the story's default layout; an id that does not exist
 * falls back to the first layout. A story without layouts gets a fresh one.
 */
export function resolveChoiceLayout(story: Story, layoutId?: string | null): ChoiceLayout {
	const layouts = Array.isArray(story?.gameUI?.choiceLayouts) ? story.gameUI.choiceLayouts : [];
	const wanted = layoutId || story?.gameUI?.defaultChoiceLayoutId;
	return (
		layouts.find((layout) => layout?.id === wanted) ??
		layouts[0] ??
		createChoiceLayout('choice-layout-1', 'Choices layout')
	);
}

function resetChoices(): void {
	activeChoicesOverlay.set(null);
	unwatchScene?.();
	unwatchScene = null;
	if (choicesScene) {
		releasePlayer(choicesScene, 'choices');
		choicesScene = null;
	}
	playingChoices.set(false);
}

/**
 * Shows choices. Choices still on screen are replaced and their `onReplaced` is called, so the
 * action that showed them ends. An empty list shows nothing and never selects.
 */
export function startChoices({
	prompt,
	choices,
	gameScene,
	layoutId,
	onSelect,
	onReplaced
}: StartChoicesOptions): void {
	const replaced = onReplacedCallback;
	onSelectCallback = null;
	onReplacedCallback = null;
	resetChoices();
	try {
		if (!Array.isArray(choices) || choices.length === 0) return;
		const layout = resolveChoiceLayout(currentStory(), layoutId);
		onSelectCallback = onSelect;
		onReplacedCallback = onReplaced ?? null;
		choicesScene = gameScene ?? null;
		if (choicesScene) {
			freezePlayer(choicesScene, 'choices');
			// A scene that is reset or destroyed takes its choices with it.
			unwatchScene = watchSceneEnd(choicesScene, cancelChoices);
		}
		playingChoices.set(true);
		const preview = layout?.preview?.selectedIndex;
		const selectedIndex = clampIndex(
			typeof preview === 'number' && Number.isFinite(preview) ? preview : 0,
			choices.length
		);
		activeChoicesOverlay.set({ prompt: prompt ?? '', choices, selectedIndex, layout });
	} finally {
		if (replaced) {
			try {
				replaced();
			} catch (error) {
				console.error('[choices] Ending the replaced choices failed', error);
			}
		}
	}
}

/** Moves the selection by a step; past either end it wraps around. */
export function moveChoiceSelection(delta: number): void {
	activeChoicesOverlay.update((state) => {
		if (!state || !Number.isFinite(delta)) return state;
		const count = state.choices.length;
		const selectedIndex = (((state.selectedIndex + Math.trunc(delta)) % count) + count) % count;
		return { ...state, selectedIndex };
	});
}

/** Selects a choice without picking it (hover); the index is clamped to the list. */
export function setChoiceSelection(index: number): void {
	activeChoicesOverlay.update((state) =>
		state && Number.isFinite(index)
			? { ...state, selectedIndex: clampIndex(index, state.choices.length) }
			: state
	);
}

/** Picks the choice at the index (clamped), or the selected one; closes the choices first. */
export function selectChoice(index?: number): void {
	const state = get(activeChoicesOverlay);
	if (!state) return;
	const at =
		typeof index === 'number' && Number.isFinite(index)
			? clampIndex(index, state.choices.length)
			: state.selectedIndex;
	const choice = state.choices[at];
	const callback = onSelectCallback;
	onSelectCallback = null;
	onReplacedCallback = null;
	resetChoices();
	const failed = (error: unknown) => console.error('Failed to resolve selected choice', error);
	try {
		const result = callback?.(choice);
		if (result && typeof (result as PromiseLike<unknown>).then === 'function')
			Promise.resolve(result).catch(failed);
	} catch (error) {
		failed(error);
	}
}

/** Drops the choices without picking (a game starts or ends). */
export function cancelChoices(): void {
	onSelectCallback = null;
	onReplacedCallback = null;
	resetChoices();
}
