/**
 * Dialogue playback: one dialogue at a time, shown page by page and typed out one grapheme cluster
 * (what the reader sees as one character) every 24 ms, with the page's portrait and typing-sound
 * changes at their positions and its waits. Typing and waits hold while the game is paused.
 *
 * The overlay state (`activeDialogueOverlay`) is what the dialogue box draws; the box drives the
 * typewriter with `pauseTypewriter`, `revealTypewriter`, `resumeTypewriter` and `advanceDialogue`.
 * Every string in the state is story data to be shown as text.
 */
import { writable, get } from 'svelte/store';
import { currentStory, type DialogueLayout } from '$model';
import { graphemeEnds } from './graphemes';
import { freezePlayer, releasePlayer, watchSceneEnd, type FreezableScene } from './player-freeze';
import {
	resolveDialogueLayout,
	resolveDialogueSoundRef,
	resolvePortraitRef,
	type ResolvedPortrait
} from './resolve';
import {
	codePointLength,
	flattenDialoguePage,
	parseDialogueSource,
	type DialogueCommands,
	type DialoguePage,
	type DialogueSoundRef,
	type DialogueTimelineEvent,
	type DialogueTimelinePoint
} from './script';
import {
	countSoundingCharacters,
	createTypingSoundPlayer,
	typingIntervalMs,
	type TypingSoundPlayer
} from './typing-sounds';

export interface DialogueOverlayState {
	/** The flattened text of the page. */
	text: string;
	/** The part of `text` typed so far. */
	visibleText: string;
	typing: boolean;
	layout: DialogueLayout;
	/** The page's speaker. */
	name: string;
	portrait: ResolvedPortrait | null;
	/** The sound reference in effect (absent when never set in this dialogue, null for "none"). */
	dialogueSound?: DialogueSoundRef | null;
	pages: DialoguePage[];
	currentPageIndex: number;
}

/** The dialogue shown now, or null. */
export const activeDialogueOverlay = writable<DialogueOverlayState | null>(null);

/** True while a dialogue is shown. */
export const playingDialogue = writable(false);

/** A sound of the game, as far as typing sounds use it. */
export interface TypingSoundObject {
	isPlaying: boolean;
	play(): unknown;
	stop(): unknown;
	destroy(): void;
	once(event: 'complete' | 'stop', callback: () => void): unknown;
}

/** The game a dialogue scene belongs to: typing holds while it is paused. */
export interface PausingGame {
	isPaused?: boolean;
	events?: {
		on(event: 'pause' | 'resume', callback: () => void): unknown;
		off(event: 'pause' | 'resume', callback: () => void): unknown;
	};
}

/** The map scene a dialogue is shown on: its player is frozen and its sounds type. */
export interface DialogueScene extends FreezableScene {
	sound?: { add(key: string, config: { volume: number; rate: number }): TypingSoundObject };
	cache?: { audio: { exists(key: string): boolean } };
	game?: PausingGame | null;
}

export interface StartDialogueOptions {
	source: string;
	gameScene: DialogueScene | null | undefined;
	/** The layout to use; the story's default when not given. */
	layoutId?: string | null;
	onComplete: () => void;
}

let typingTimer: ReturnType<typeof setInterval> | null = null;
let waitTimer: ReturnType<typeof setTimeout> | null = null;
/** The wait in progress: what follows it, and how long it still lasts while held. */
let waitDone: (() => void) | null = null;
let waitRemainingMs = 0;
let waitDueAt = 0;
/** Set while the dialogue's game is paused: typing and waits hold. */
let gamePaused = false;
/** Typing held by a pause: how it goes on. */
let heldTyping: (() => void) | null = null;
let unwatchPause: (() => void) | null = null;
let onCompleteCallback: (() => void) | null = null;
let dialogueScene: DialogueScene | null = null;
let unwatchScene: (() => void) | null = null;
/** Character index to the events still to run there, in order. */
let pendingPoints = new Map<number, DialogueTimelineEvent[]>();
let activeSounds = new Set<TypingSoundObject>();
/** The typing-sound player in use while typing. */
const soundHolder: { player: TypingSoundPlayer | null } = { player: null };

function updateOverlay(change: Partial<DialogueOverlayState>): void {
	activeDialogueOverlay.update((state) => (state ? { ...state, ...change } : state));
}

function stopTypingTimer(): void {
	if (typingTimer !== null) clearInterval(typingTimer);
	typingTimer = null;
	heldTyping = null;
}

function stopWaitTimer(): void {
	if (waitTimer !== null) clearTimeout(waitTimer);
	waitTimer = null;
	waitDone = null;
}

function scheduleWait(): void {
	waitDueAt = Date.now() + waitRemainingMs;
	waitTimer = setTimeout(() => {
		waitTimer = null;
		const done = waitDone;
		waitDone = null;
		done?.();
	}, waitRemainingMs);
}

/** Waits `ms` (not counting time the game is paused), then calls `done`. */
function startWait(ms: number, done: () => void): void {
	stopWaitTimer();
	waitDone = done;
	waitRemainingMs = Math.max(0, ms);
	if (!gamePaused) scheduleWait();
}

function holdForPause(): void {
	gamePaused = true;
	if (typingTimer !== null) {
		clearInterval(typingTimer);
		typingTimer = null;
	}
	if (waitTimer === null) return;
	clearTimeout(waitTimer);
	waitTimer = null;
	waitRemainingMs = Math.max(0, waitDueAt - Date.now());
}

function releaseFromPause(): void {
	gamePaused = false;
	if (waitDone && waitTimer === null) scheduleWait();
	const typing = heldTyping;
	heldTyping = null;
	typing?.();
}

/** Holds typing and waits while the scene's game is paused (the in-game menu is open). */
function watchGamePause(scene: DialogueScene): () => void {
	const events = scene.game?.events;
	if (scene.game?.isPaused === true) holdForPause();
	if (!events) return () => {};
	events.on('pause', holdForPause);
	events.on('resume', releaseFromPause);
	return () => {
		events.off('pause', holdForPause);
		events.off('resume', releaseFromPause);
	};
}

function stopTimers(): void {
	stopTypingTimer();
	stopWaitTimer();
}

/** Stops every typing sound still playing. */
export function stopTypingSounds(): void {
	const sounds = activeSounds;
	activeSounds = new Set();
	for (const sound of sounds) {
		try {
			if (sound.isPlaying) sound.stop();
			else sound.destroy();
		} catch (error) {
			console.warn('[dialogue] Could not stop a typing sound', error);
		}
	}
}

function playTypingSound(player: TypingSoundPlayer, audioId: string, pitch: number): void {
	const scene = dialogueScene;
	if (!scene?.sound || !scene.cache?.audio.exists(audioId)) return;
	if (player.profile.stopPreviousSource) stopTypingSounds();
	try {
		const sound = scene.sound.add(audioId, { volume: player.profile.volume, rate: pitch });
		activeSounds.add(sound);
		let done = false;
		const forget = () => {
			if (done) return;
			done = true;
			activeSounds.delete(sound);
			sound.destroy();
		};
		sound.once('complete', forget);
		sound.once('stop', forget);
		sound.play();
	} catch (error) {
		console.warn('[dialogue] Could not play a typing sound', error);
	}
}

function groupPoints(points: DialogueTimelinePoint[], from: number): Map<number, DialogueTimelineEvent[]> {
	const grouped = new Map<number, DialogueTimelineEvent[]>();
	for (const point of points) {
		if (point.charIndex < from) continue;
		const list = grouped.get(point.charIndex);
		if (list) list.push(point.event);
		else grouped.set(point.charIndex, [point.event]);
	}
	return grouped;
}

function applyDialogueCommands(commands: DialogueCommands, holder?: typeof soundHolder): void {
	const story = currentStory();
	if ('portrait' in commands) updateOverlay({ portrait: resolvePortraitRef(story, commands.portrait) });
	if ('dialogueSound' in commands) {
		stopTypingSounds();
		if (holder) {
			const profile = resolveDialogueSoundRef(story, commands.dialogueSound);
			holder.player = profile ? createTypingSoundPlayer(profile) : null;
		}
		updateOverlay({ dialogueSound: commands.dialogueSound });
	}
}

/** Runs the pending events at an index one after another (waits pause), then `then`. */
function runTimelinePoints(index: number, then: () => void): void {
	const list = pendingPoints.get(index);
	const event = list?.shift();
	if (list && list.length === 0) pendingPoints.delete(index);
	if (!event) {
		then();
		return;
	}
	if (event.type === 'wait') {
		startWait(event.durationMs, () => runTimelinePoints(index, then));
		return;
	}
	applyDialogueCommands(event.commands, soundHolder);
	runTimelinePoints(index, then);
}

/** Applies the portrait and sound changes pending below a code-point index; waits are skipped. */
function applyPendingCommandsBefore(count: number): void {
	const indexes = [...pendingPoints.keys()].filter((index) => index < count).sort((a, b) => a - b);
	for (const index of indexes) {
		for (const event of pendingPoints.get(index)!)
			if (event.type === 'commands') applyDialogueCommands(event.commands);
		pendingPoints.delete(index);
	}
}

/** Runs the pending events of several indexes, in order, then `then`. */
function runTimelinePointsOf(indexes: number[], then: () => void): void {
	const [first, ...rest] = indexes;
	if (first === undefined) then();
	else runTimelinePoints(first, () => runTimelinePointsOf(rest, then));
}

/** A page's text cut into grapheme clusters: where each ends, in UTF-16 units and in code points. */
interface ClusteredText {
	text: string;
	ends: number[];
	codePointEnds: number[];
}

/** The last page clustered: a page is resumed after every part of it the box shows. */
let lastClustered: ClusteredText | null = null;

function clustered(text: string): ClusteredText {
	if (lastClustered?.text === text) return lastClustered;
	const ends = graphemeEnds(text);
	const codePointEnds: number[] = [];
	let from = 0;
	let count = 0;
	for (const end of ends) {
		count += codePointLength(text.slice(from, end));
		codePointEnds.push(count);
		from = end;
	}
	lastClustered = { text, ends, codePointEnds };
	return lastClustered;
}

/** The first `count` code points of a text. */
function codePointPrefix(text: string, count: number): string {
	let end = 0;
	for (let seen = 0; seen < count && end < text.length; seen++)
		end += text.codePointAt(end)! > 0xffff ? 2 : 1;
	return text.slice(0, end);
}

/** Types the clusters from index `next` on, one every 24 ms while the game runs. */
function typeCharacters(page: ClusteredText, next: number): void {
	const { text, ends, codePointEnds } = page;
	stopTypingTimer();
	// A pause holds typing where it is; the resume starts it again with a whole interval.
	heldTyping = () => typeCharacters(page, next);
	if (gamePaused) return;
	typingTimer = setInterval(() => {
		const before = next === 0 ? 0 : codePointEnds[next - 1];
		const cluster = text.slice(next === 0 ? 0 : ends[next - 1], ends[next]);
		next += 1;
		const count = codePointEnds[next - 1];
		updateOverlay({ visibleText: text.slice(0, ends[next - 1]), typing: next < ends.length });
		// Every code point counts for the sound rhythm; one sound at most per typed cluster.
		const player = soundHolder.player;
		let sounded = false;
		for (const character of cluster) {
			const sound = player?.processCharacter(character);
			if (player && sound && !sounded) {
				playTypingSound(player, sound.audioId, sound.pitch);
				sounded = true;
			}
		}
		if (next >= ends.length) {
			stopTypingTimer();
			return;
		}
		// Points inside the cluster just typed were passed with it: they run now, in order.
		const due = [...pendingPoints.keys()].filter((index) => index > before && index <= count);
		if (due.length > 0) {
			stopTypingTimer();
			runTimelinePointsOf(
				due.sort((a, b) => a - b),
				() => typeCharacters(page, next)
			);
		}
	}, typingIntervalMs);
}

function startTyping(
	text: string,
	start: number,
	points: DialogueTimelinePoint[] | undefined,
	profile: Parameters<typeof createTypingSoundPlayer>[0] | null | undefined
): void {
	stopTimers();
	if (points) pendingPoints = groupPoints(points, start);
	const page = clustered(text);
	const length = page.codePointEnds[page.codePointEnds.length - 1] ?? 0;
	const s = Math.min(Math.max(0, start), length);
	soundHolder.player = profile ? createTypingSoundPlayer(profile) : null;
	if (length === 0) {
		runTimelinePoints(0, () => updateOverlay({ typing: false }));
		return;
	}
	if (s >= length) {
		updateOverlay({ visibleText: text, typing: false });
		return;
	}
	const typed = codePointPrefix(text, s);
	updateOverlay({ visibleText: typed, typing: true });
	if (soundHolder.player && s > 0)
		soundHolder.player.reset(countSoundingCharacters(soundHolder.player.profile, typed));
	// The next cluster is the first that ends after the typed code points.
	let next = 0;
	while (next < page.codePointEnds.length && page.codePointEnds[next] <= s) next += 1;
	runTimelinePoints(s, () => typeCharacters(page, next));
}

function showDialoguePage(pages: DialoguePage[], index: number, layout: DialogueLayout): void {
	stopTypingSounds();
	const story = currentStory();
	const page = pages[index];
	const portrait = resolvePortraitRef(story, page.commands.portrait);
	const profile = resolveDialogueSoundRef(story, page.commands.dialogueSound);
	const { text, name, timelinePoints } = flattenDialoguePage(page);
	const state: DialogueOverlayState = {
		text,
		visibleText: '',
		typing: true,
		layout,
		name,
		portrait,
		pages,
		currentPageIndex: index
	};
	if ('dialogueSound' in page.commands) state.dialogueSound = page.commands.dialogueSound;
	activeDialogueOverlay.set(state);
	startTyping(text, 0, timelinePoints, profile);
}

function resetDialogue(): void {
	stopTimers();
	stopTypingSounds();
	pendingPoints = new Map();
	soundHolder.player = null;
	activeDialogueOverlay.set(null);
	unwatchScene?.();
	unwatchScene = null;
	unwatchPause?.();
	unwatchPause = null;
	gamePaused = false;
	if (dialogueScene) {
		releasePlayer(dialogueScene, 'dialogue');
		dialogueScene = null;
	}
	playingDialogue.set(false);
}

function callSafely(callback: (() => void) | null, what: string): void {
	if (!callback) return;
	try {
		callback();
	} catch (error) {
		console.error(`[dialogue] ${what} failed`, error);
	}
}

/**
 * Shows a dialogue. A dialogue still on screen is replaced, and its action ends at once, so the
 * list that showed it goes on. A script without any line completes at once.
 */
export function startDialogue({ source, gameScene, layoutId, onComplete }: StartDialogueOptions): void {
	const replaced = onCompleteCallback;
	onCompleteCallback = null;
	resetDialogue();
	try {
		const pages = parseDialogueSource(source);
		if (pages.length === 0 || (pages.length === 1 && pages[0].lines.length === 0)) {
			callSafely(onComplete, 'Completing the dialogue');
			return;
		}
		const layout = resolveDialogueLayout(currentStory(), layoutId);
		onCompleteCallback = onComplete;
		dialogueScene = gameScene ?? null;
		if (dialogueScene) {
			freezePlayer(dialogueScene, 'dialogue');
			// A scene that is reset or destroyed takes its dialogue with it.
			unwatchScene = watchSceneEnd(dialogueScene, cancelDialogue);
			unwatchPause = watchGamePause(dialogueScene);
		}
		playingDialogue.set(true);
		showDialoguePage(pages, 0, layout);
	} finally {
		callSafely(replaced, 'Ending the replaced dialogue');
	}
}

/** The box filled up: typing stops until `resumeTypewriter`. */
export function pauseTypewriter(): void {
	if (!get(activeDialogueOverlay)?.typing) return;
	stopTimers();
	updateOverlay({ typing: false });
}

/** Shows the text up to a UTF-16 index at once, applying the changes passed on the way. */
export function revealTypewriter(index: number): void {
	const state = get(activeDialogueOverlay);
	if (!state?.typing) return;
	stopTimers();
	stopTypingSounds();
	const prefix = state.text.slice(0, Math.max(0, Number.isFinite(index) ? index : 0));
	applyPendingCommandsBefore(codePointLength(prefix));
	updateOverlay({ visibleText: prefix, typing: false });
}

/** Goes on typing after a pause or a reveal. */
export function resumeTypewriter(): void {
	const state = get(activeDialogueOverlay);
	if (!state || state.typing || state.visibleText === state.text) return;
	stopWaitTimer();
	const profile = resolveDialogueSoundRef(currentStory(), state.dialogueSound);
	startTyping(state.text, codePointLength(state.visibleText), undefined, profile);
}

/**
 * The player's advance: while typing it shows the whole page (and applies its changes); otherwise
 * it turns to the next page, or ends the dialogue after the last one.
 */
export function advanceDialogue(): void {
	const state = get(activeDialogueOverlay);
	if (!state) return;
	if (state.typing) {
		stopTimers();
		stopTypingSounds();
		applyPendingCommandsBefore(codePointLength(state.text));
		pendingPoints = new Map();
		updateOverlay({ visibleText: state.text, typing: false });
		return;
	}
	if (state.currentPageIndex + 1 < state.pages.length) {
		showDialoguePage(state.pages, state.currentPageIndex + 1, state.layout);
		return;
	}
	const callback = onCompleteCallback;
	onCompleteCallback = null;
	resetDialogue();
	callSafely(callback, 'Completing the dialogue');
}

/** Drops the dialogue without completing it (a game starts or ends). */
export function cancelDialogue(): void {
	onCompleteCallback = null;
	resetDialogue();
}
