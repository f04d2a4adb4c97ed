/**
 * Splitting a dialogue page into parts that each fit the dialogue box. Parts are measured in a
 * hidden copy of the box's paragraph, so they follow the real font, size and wrapping rules.
 */

/** A part of a page: UTF-16 positions of the full text, end exclusive. */
export interface TextPart {
	start: number;
	end: number;
}

/** How the shown paragraph is laid out; copied onto the measuring paragraph. */
export interface MeasureStyle {
	fontSize: number;
	/** Line height in px. */
	lineHeight: number;
	/** CSS property → value copied onto the measuring paragraph. */
	properties: Record<string, string>;
}

const copiedProperties = [
	'font-family',
	'font-size',
	'font-weight',
	'font-style',
	'font-variant',
	'letter-spacing',
	'text-transform',
	'text-align',
	'white-space',
	'overflow-wrap',
	'word-break',
	'line-height'
];

/** The measure style of a paragraph as the browser computed it. */
export function readMeasureStyle(paragraph: Element): MeasureStyle {
	const computed = getComputedStyle(paragraph);
	const size = parseFloat(computed.fontSize);
	const fontSize = Number.isFinite(size) && size > 0 ? size : 16;
	const line = parseFloat(computed.lineHeight);
	const lineHeight = Number.isFinite(line) && line > 0 ? line : fontSize * 1.35;
	const properties: Record<string, string> = {};
	for (const name of copiedProperties) properties[name] = computed.getPropertyValue(name);
	return { fontSize, lineHeight, properties };
}

/** The maximal runs of non-white-space of a text, with their ranges. */
export function findWords(text: string): TextPart[] {
	const words: TextPart[] = [];
	for (const match of text.matchAll(/\S+/g))
		words.push({ start: match.index, end: match.index + match[0].length });
	return words;
}

/** Whether a UTF-16 position falls between the two halves of a surrogate pair. */
function splitsPair(text: string, index: number): boolean {
	if (index <= 0 || index >= text.length) return false;
	const before = text.charCodeAt(index - 1);
	const after = text.charCodeAt(index);
	return before >= 0xd800 && before <= 0xdbff && after >= 0xdc00 && after <= 0xdfff;
}

/** The largest value in [low, high] for which `test` holds, given that it holds for `low`. */
function largest(low: number, high: number, test: (value: number) => boolean): number {
	let found = low;
	while (low <= high) {
		const middle = (low + high) >> 1;
		if (test(middle)) {
			found = middle;
			low = middle + 1;
		} else high = middle - 1;
	}
	return found;
}

/**
 * Splits `text` into parts for which `fits` holds. A part ends at the end of a word; a word that
 * does not fit on its own is cut between characters (never inside a surrogate pair), at least one
 * character per part. White space between two parts belongs to neither.
 */
export function splitIntoParts(text: string, fits: (candidate: string) => boolean): TextPart[] {
	const whole = [{ start: 0, end: text.length }];
	if (text.trim() === '' || fits(text)) return whole;
	const words = findWords(text);
	if (words.length === 0) return whole;
	const parts: TextPart[] = [];
	let start = 0;
	let w = 0;
	while (w < words.length) {
		let end: number;
		if (fits(text.slice(start, words[w].end))) {
			const k = largest(w, words.length - 1, (index) => fits(text.slice(start, words[index].end)));
			end = words[k].end;
		} else {
			// Not even this word fits: cut it where the most of it still fits, never inside a
			// surrogate pair, and at least one character.
			const snap = (index: number) => (splitsPair(text, index) && index - 1 > start ? index - 1 : index);
			const first = splitsPair(text, start + 1) ? start + 2 : start + 1;
			end = snap(largest(first, words[w].end, (candidate) => fits(text.slice(start, snap(candidate)))));
		}
		parts.push({ start, end });
		while (w < words.length && words[w].end <= end) w += 1;
		if (w >= words.length) break;
		start = Math.max(end, words[w].start);
	}
	return parts;
}

/**
 * The parts of `text` for a text area of `width` × `height` px whose paragraph has `style`.
 * Without a size, text or style the whole text is one part.
 */
export function paginateDialogueText(
	text: string,
	width: number,
	height: number,
	style: MeasureStyle | null
): TextPart[] {
	const whole = [{ start: 0, end: text.length }];
	if (!(width > 0) || !(height > 0) || !text || !style || text.trim() === '') return whole;
	const lines = Math.max(1, Math.floor((height + 0.01) / style.lineHeight));
	const available = lines * style.lineHeight;

	const holder = document.createElement('div');
	holder.setAttribute('aria-hidden', 'true');
	holder.style.cssText =
		'position: fixed; left: -200vw; top: -200vh; overflow: hidden; visibility: hidden; pointer-events: none; container-type: inline-size;';
	holder.style.width = `${width}px`;
	const paragraph = document.createElement('p');
	for (const [name, value] of Object.entries(style.properties))
		if (value) paragraph.style.setProperty(name, value);
	paragraph.style.margin = '0';
	paragraph.style.padding = '0';
	holder.append(paragraph);
	document.body.append(holder);
	try {
		// The fractional height, not the rounded scroll height: three lines of 21.6px are 64.8px.
		const fits = (candidate: string) => {
			paragraph.textContent = candidate;
			return paragraph.getBoundingClientRect().height <= available + 0.5;
		};
		return splitIntoParts(text, fits);
	} finally {
		holder.remove();
	}
}
