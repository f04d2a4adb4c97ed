/**
 * "Last edited" moves only when what is saved changes. The autosave asks before each write: a story
 * whose content is what it last wrote is not written again, and a story brought back to the content
 * it was opened with (a stroke and its undo) is written with the time it had then, so the hub does
 * not move the project to the top for an edit that came to nothing. The content is the story
 * without the stamps a save adds (`lastUpdated` and the version stamps).
 */
import type { Story } from '$model/story';

const stampKeys = new Set(['lastUpdated', 'qmMakerVersion', 'schemaVersion']);

/** The story's content as text, without the stamps a save adds; null for no story. */
export function storyContent(story: Story | null | undefined): string | null {
	if (!story || typeof story !== 'object') return null;
	try {
		return JSON.stringify(story, function (this: unknown, key: string, value: unknown) {
			return this === story.metadata && stampKeys.has(key) ? undefined : value;
		});
	} catch (error) {
		console.warn('[autosave] could not compare the story with the saved one:', error);
		return null;
	}
}

export interface SaveStampDecision {
	/** The `lastUpdated` to write. */
	lastUpdated: number | undefined;
	/** Pass to `written` once the write has succeeded. */
	content: string | null;
}

export interface SaveStamps {
	/** What to write for the story now, or null when its content is what was last written. */
	next(story: Story, now: number): SaveStampDecision | null;
	/** A write of `content` succeeded. */
	written(content: string | null): void;
	/** A write failed: the next save writes whatever the story holds. */
	failed(): void;
}

/** The stamps of one open project, from the story as it was opened. */
export function createSaveStamps(opened: Story | null | undefined): SaveStamps {
	const openedContent = storyContent(opened);
	const openedStamp = opened?.metadata?.lastUpdated;
	let lastWritten = openedContent;
	return {
		next(story, now) {
			const content = storyContent(story);
			if (content !== null && content === lastWritten) return null;
			const back = content !== null && content === openedContent;
			return { lastUpdated: back ? openedStamp : now, content };
		},
		written(content) {
			lastWritten = content;
		},
		failed() {
			lastWritten = null;
		}
	};
}
