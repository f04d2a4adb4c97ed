/**
 * The sample content the layout editors preview: the choices shown for the sample texts, the
 * selected row kept in range, and the portraits a dialogue layout's preview may show.
 */
import {
	createLayoutBackground,
	type Choice,
	type LayoutBackground,
	type NineSliceLayoutBackground,
	type Portrait,
	type Story
} from '$model';

/** The font families the layout editors offer, with their labels, in order. */
export const layoutFontFamilies: readonly { value: string; label: string }[] = Object.freeze([
	{ value: 'sans-serif', label: 'Sans-serif' },
	{ value: 'serif', label: 'Serif' },
	{ value: 'monospace', label: 'Monospace' },
	{ value: 'cursive', label: 'Cursive' },
	{ value: 'fantasy', label: 'Fantasy' },
	{ value: 'system-ui', label: 'System UI' }
]);

/** A fresh nine-slice background: no image yet, 8 px slices, stretched. */
export function createNineSliceBackground(): NineSliceLayoutBackground {
	return { type: 'nine-slice', src: '', slice: { top: 8, right: 8, bottom: 8, left: 8 }, repeat: 'stretch' };
}

/** A fresh background of a type: a type switch drops the earlier colours or image. */
export function freshBackground(type: string): LayoutBackground {
	return type === 'nine-slice' ? createNineSliceBackground() : createLayoutBackground();
}

/** The texts of the choices text area, one per line, empty lines kept. */
export function splitChoicesText(text: string): string[] {
	return text.split(/\r\n|\n|\r/);
}

export function joinChoicesText(choices: unknown): string {
	return Array.isArray(choices)
		? choices.map((choice) => (typeof choice === 'string' ? choice : '')).join('\n')
		: '';
}

/**
 * The choices the preview shows: the sample texts trimmed, empty ones dropped; "Choice 1..3"
 * when none is left.
 */
export function previewChoices(sampleChoices: unknown): Choice[] {
	const texts = (Array.isArray(sampleChoices) ? sampleChoices : [])
		.map((text) => (typeof text === 'string' ? text.trim() : ''))
		.filter((text) => text !== '');
	const shown = texts.length > 0 ? texts : ['Choice 1', 'Choice 2', 'Choice 3'];
	return shown.map((text, i) => ({
		text,
		choiceId: `preview-choice-${i}`,
		storyEventId: `preview-story-event-${i}`
	}));
}

/** The selected index pulled into 0 .. count − 1 (0 when it is not a number). */
export function clampSelectedIndex(index: unknown, count: number): number {
	const value = typeof index === 'number' && Number.isFinite(index) ? Math.trunc(index) : 0;
	return Math.max(0, Math.min(value, Math.max(0, count - 1)));
}

/** The "Selected row" field's entry as an index: an empty entry counts as row 1. */
export function selectedRowToIndex(entry: string, count: number): number {
	const trimmed = entry.trim();
	const row = trimmed === '' ? 1 : Number(trimmed);
	return clampSelectedIndex(Number.isFinite(row) ? row - 1 : 0, count);
}

export interface PortraitOption {
	id: string;
	name: string;
}

/**
 * Every portrait of the player and then of each character in story order, for the sample portrait
 * (an id met again later is left out: the first record with it is the one the preview shows).
 */
export function samplePortraitOptions(story: Story | null | undefined): PortraitOption[] {
	const owners: unknown[] = [story?.player, ...(Array.isArray(story?.characters) ? story.characters : [])];
	const options: PortraitOption[] = [];
	const seen = new Set<string>();
	for (const owner of owners) {
		const portraits = (owner as { portraits?: unknown } | null | undefined)?.portraits;
		if (!Array.isArray(portraits)) continue;
		for (const portrait of portraits) {
			const id = (portrait as { id?: unknown } | null)?.id;
			const name = (portrait as { name?: unknown } | null)?.name;
			if (typeof id !== 'string' || id === '' || seen.has(id)) continue;
			seen.add(id);
			options.push({ id, name: typeof name === 'string' ? name : id });
		}
	}
	return options;
}

/** The portrait record an id names, among the player's and the characters' portraits. */
export function findPortrait(
	story: Story | null | undefined,
	id: string | null | undefined
): Portrait | null {
	if (!id || !story) return null;
	const owners: unknown[] = [story.player, ...(Array.isArray(story.characters) ? story.characters : [])];
	for (const owner of owners) {
		const portraits = (owner as { portraits?: unknown } | null | undefined)?.portraits;
		if (!Array.isArray(portraits)) continue;
		const found = portraits.find((portrait) => (portrait as { id?: unknown } | null)?.id === id);
		if (found) return found as Portrait;
	}
	return null;
}

type AnyRecord = Record<string, unknown>;

const isRecord = (value: unknown): value is AnyRecord =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Fills the parts a layout from elsewhere lacks (or holds as something else than a record) from a
 * fresh layout, so its editor's fields have something to edit. A complete layout is left as it is.
 */
export function completeLayout(layout: AnyRecord, fresh: AnyRecord): void {
	for (const [key, value] of Object.entries(fresh)) {
		if (key === 'background') {
			const stored = layout[key];
			const type = isRecord(stored) ? stored.type : undefined;
			if (type === 'plain' || type === 'nine-slice')
				completeLayout(stored as AnyRecord, freshBackground(type) as unknown as AnyRecord);
			else layout[key] = createLayoutBackground();
		} else if (isRecord(value)) {
			if (!isRecord(layout[key])) layout[key] = structuredClone(value);
			else completeLayout(layout[key] as AnyRecord, value);
		} else if (Array.isArray(value)) {
			if (!Array.isArray(layout[key])) layout[key] = structuredClone(value);
		} else if (!(key in layout) || typeof layout[key] !== typeof value) {
			if (value !== null || layout[key] === undefined) layout[key] = value;
		}
	}
}
