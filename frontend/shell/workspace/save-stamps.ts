/**
 * "Last edited" moves only when what is saved changes. The autosave asks before each write: a story
 * whose content is what it last wrote is not written again, and a story brought back to the content
 * it was opened with (a stroke and its undo) is written with the time it had then, so the hub does
 * not move the project to the top for an edit that came to nothing. The content is the story
 * without the stamps a save adds (`lastUpdated` and the version stamps).
 *
 * The content is the story's bytes in pieces (`storyBytes`): a map record whose bytes are held is
 * not serialised again, and two contents compare piece by piece, equal pieces by identity.
 */
import type { Story } from '$model/story';
import { storyBytes } from '$storage/story-bytes';

const stampKeys = new Set(['lastUpdated', 'qmMakerVersion', 'schemaVersion']);

/** A story's content: the pieces of its bytes without the stamps; null for no story. */
export type StoryContent = readonly Uint8Array[] | null;

/** The story's content, without the stamps a save adds; null for no story. */
export function storyContent(story: Story | null | undefined): StoryContent {
	if (!story || typeof story !== 'object') return null;
	try {
		const metadata = story.metadata;
		if (typeof metadata !== 'object' || metadata === null || Array.isArray(metadata))
			return storyBytes(story).pieces;
		const kept = Object.fromEntries(Object.entries(metadata).filter(([key]) => !stampKeys.has(key)));
		return storyBytes({ ...story, metadata: kept }).pieces;
	} catch (error) {
		console.warn('[autosave] could not compare the story with the saved one:', error);
		return null;
	}
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
	if (a === b) return true;
	if (a.byteLength !== b.byteLength) return false;
	for (let i = 0; i < a.byteLength; i++) if (a[i] !== b[i]) return false;
	return true;
}

/**
 * Whether two contents are the same bytes (null is never the same as anything). Where a story's
 * bytes are cut follows from its content, so the same content is cut the same way: contents cut
 * differently differ, and the rest compare piece by piece (held pieces by identity).
 */
export function sameContent(a: StoryContent, b: StoryContent): boolean {
	if (a === null || b === null || a.length !== b.length) return false;
	for (let i = 0; i < a.length; i++) if (!sameBytes(a[i], b[i])) return false;
	return true;
}

export interface SaveStampDecision {
	/** The `lastUpdated` to write. */
	lastUpdated: number | undefined;
}

export interface SaveStamps {
	/**
	 * What to write for the story now, or null when its content is what the last write handed out
	 * writes (writes run in order, so the file ends up holding that).
	 */
	next(story: Story, now: number): SaveStampDecision | null;
	/** A write failed: the next save writes whatever the story holds. */
	failed(): void;
	/** What the last write put on disk is not known: the next save writes whatever the story holds. */
	forget(): void;
	/**
	 * The content the story was opened with, when it is learnt only after opening (a large story
	 * is serialised in the background); until then nothing counts as brought back.
	 */
	opened(content: StoryContent): void;
}

/**
 * The stamps of one open project, from the story as it was opened: its time, and its content now
 * or, with `contentLater`, when `opened` gives it.
 */
export function createSaveStamps(opened: Story | null | undefined, contentLater = false): SaveStamps {
	let known = contentLater ? null : storyContent(opened);
	const openedStamp = opened?.metadata?.lastUpdated;
	// The content of the last write handed out, not of the last one finished: an edit taken back
	// while a write of it still waits must be written again, or the file keeps the edit.
	let lastHandedOut = known;
	let handedOut = false;
	const forget = () => {
		handedOut = true;
		lastHandedOut = null;
	};
	return {
		next(story, now) {
			const content = storyContent(story);
			if (content !== null && sameContent(content, lastHandedOut)) return null;
			const back = content !== null && sameContent(content, known);
			lastHandedOut = content;
			handedOut = true;
			return { lastUpdated: back ? openedStamp : now };
		},
		failed: forget,
		forget,
		opened(content) {
			known = content;
			if (!handedOut) lastHandedOut = content;
		}
	};
}
