/**
 * Splitting a dialogue page into parts that each fit the dialogue box. Parts are measured in a
 * hidden copy of the box's paragraph, so they follow the real font, size and wrapping rules.
 *
 * A part ends where the browser could break a line: after a run of breakable white space (a
 * no-break space glues its neighbours), else (a run wider than the whole box, such as Thai or
 * Chinese, written without spaces) at a boundary of the platform's word segmenter, else between
 * two grapheme clusters. Splitting grows linearly with the text: word widths are estimated once
 * (a canvas measure of the same font), the estimate guesses where each part ends, and the hidden
 * paragraph checks only candidates near that guess, each no longer than about one part.
 */
import { graphemeEnds, segmentEnds } from '../dialogue/graphemes';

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

/** What splitting needs of the box. */
export interface PartMeasure {
	/** Whether a candidate part fits the box: one layout of the hidden paragraph. */
	fits(candidate: string): boolean;
	/** A cheap estimate of a piece's width on one line, in px; it only guides the checks. */
	width(piece: string): number;
	/** The width of the box's lines in px, and how many lines it holds. */
	lineWidth: number;
	lines: number;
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

/**
 * White space a line may break at. No-break spaces (U+00A0, U+2007, U+202F) and the zero-width
 * no-break space glue the text around them, as the browser does.
 */
const breakableSpace =
	'\\t\\n\\v\\f\\r \\u0085\\u1680\\u2000-\\u2006\\u2008-\\u200a\\u2028\\u2029\\u205f\\u3000';
const wordPattern = new RegExp(`[^${breakableSpace}]+`, 'g');
const edgeSpace = new RegExp(`^[${breakableSpace}]+|[${breakableSpace}]+$`, 'g');

/** The text without the breakable white space at its ends (no-break spaces stay). */
export function trimBreakable(text: string): string {
	return text.replace(edgeSpace, '');
}

/** The maximal runs of text between breakable white space, with their ranges. */
export function findWords(text: string): TextPart[] {
	const words: TextPart[] = [];
	for (const match of text.matchAll(wordPattern))
		words.push({ start: match.index, end: match.index + match[0].length });
	return words;
}

const wordSegmenter =
	typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function'
		? new Intl.Segmenter(undefined, { granularity: 'word' })
		: null;

/** The ends of the word segments of text[from, to), the last one included. */
function wordSegmentEnds(text: string, from: number, to: number): number[] {
	return wordSegmenter ? segmentEnds(wordSegmenter, text, from, to) : [to];
}

/**
 * The largest value in [low, high] for which `test` holds, or low - 1 when it holds for none;
 * `test` holds up to some value and not after it. The search starts at `guess` and gallops from
 * there, so a good guess costs only a few tests.
 */
export function searchLargest(
	low: number,
	high: number,
	guess: number,
	test: (value: number) => boolean
): number {
	if (high < low) return low - 1;
	let yes = low - 1;
	let no = high + 1;
	const first = Math.min(high, Math.max(low, guess));
	if (test(first)) {
		yes = first;
		for (let step = 1; yes < high; step *= 2) {
			const next = Math.min(high, yes + step);
			if (!test(next)) {
				no = next;
				break;
			}
			yes = next;
		}
	} else {
		no = first;
		for (let step = 1; no > low; step *= 2) {
			const next = Math.max(low, no - step);
			if (test(next)) {
				yes = next;
				break;
			}
			no = next;
		}
	}
	while (no - yes > 1) {
		const middle = (yes + no) >> 1;
		if (test(middle)) yes = middle;
		else no = middle;
	}
	return yes;
}

/** The index of the first entry of an ascending list above `value` (the length when none is). */
function firstAbove(list: number[], value: number): number {
	let low = 0;
	let high = list.length;
	while (low < high) {
		const middle = (low + high) >> 1;
		if (list[middle] > value) high = middle;
		else low = middle + 1;
	}
	return low;
}

/** The largest chunk measured at once when a long run's width is estimated. */
const estimateChunk = 64;

/**
 * Splits `text` into parts that fit. A part ends where a line may break (see above); a run that
 * does not fit on its own is cut at a word-segment boundary, or between grapheme clusters, at least
 * one cluster per part. Breakable white space between two parts belongs to neither.
 */
export function splitIntoParts(text: string, measure: PartMeasure): TextPart[] {
	const whole = [{ start: 0, end: text.length }];
	if (trimBreakable(text) === '') return whole;
	const { lineWidth, lines } = measure;
	const capacity = Math.max(1, lineWidth) * Math.max(1, lines);

	/** The estimated width of text[from, to), measured in chunks; it stops once above `limit`. */
	const estimate = (from: number, to: number, limit = Infinity): number => {
		let total = 0;
		for (let at = from; at < to && total <= limit; at += estimateChunk)
			total += measure.width(text.slice(at, Math.min(to, at + estimateChunk)));
		return total;
	};

	/** The longest part found so far: what about fits the box, in UTF-16 units. */
	let typical = 0;
	/** How many units from `from` are estimated to fill the box (at least one chunk). */
	const unitsFilling = (from: number): number => {
		let total = 0;
		let at = from;
		while (at < text.length && total <= capacity) {
			total += measure.width(text.slice(at, Math.min(text.length, at + estimateChunk)));
			at += estimateChunk;
		}
		return Math.max(estimateChunk, at - from);
	};

	/**
	 * Whether text[from, to) fits, laying out not much more than a box's worth: a long candidate is
	 * first checked by prefixes of growing length, and a prefix that does not fit settles it.
	 */
	const fitsSpan = (from: number, to: number): boolean => {
		const probe = typical > 0 ? 2 * typical : unitsFilling(from);
		for (let length = probe; from + length < to; length *= 2)
			if (!measure.fits(text.slice(from, from + length))) return false;
		return measure.fits(text.slice(from, to));
	};

	/** Whether a guess reaches further than four of the parts found so far: a wild estimate stops there. */
	const beyondTypical = (from: number, to: number) => typical > 0 && to - from > 4 * typical;

	const words = findWords(text);
	if (words.length === 0) return whole;

	/**
	 * The last word k (from `w`) for which text[start, end of word k] is estimated to fit: lines are
	 * filled word by word as the browser wraps them. w - 1 when not even the first one does.
	 */
	const guessLastWord = (start: number, w: number): number => {
		const width = Math.max(1, lineWidth);
		let line = 1;
		let x = 0;
		for (let k = w; k < words.length; k++) {
			if (k > w) {
				const breaks = text.slice(words[k - 1].end, words[k].start).split(/\r\n|[\n\r\u2028\u2029\u0085]/);
				if (breaks.length > 1) {
					line += breaks.length - 1;
					x = 0;
				}
				x += measure.width(breaks[breaks.length - 1]);
			}
			const wordWidth = estimate(k === w ? start : words[k].start, words[k].end, 2 * capacity);
			// The word goes to the next line when it does not fit this one; the space before it hangs.
			if (x > 0 && x + wordWidth > width) {
				line += 1;
				x = 0;
			}
			// A word wider than a line wraps inside itself.
			x += wordWidth;
			if (x > width) {
				const extra = Math.ceil(x / width) - 1;
				line += extra;
				x -= extra * width;
			}
			if (line > lines || beyondTypical(start, words[k].end)) return k - 1;
		}
		return words.length - 1;
	};

	/** A cached list of break candidates for a span of the text (segment or cluster ends). */
	const cached = new Map<string, number[]>();
	const endsOf = (kind: 'segments' | 'clusters', from: number, to: number): number[] => {
		const key = `${kind}:${from}`;
		let ends = cached.get(key);
		if (!ends) {
			ends = kind === 'segments' ? wordSegmentEnds(text, from, to) : graphemeEnds(text, from, to);
			cached.set(key, ends);
		}
		return ends;
	};

	/**
	 * What the box was found to hold when a run was last cut, in the estimate's own measure: midway
	 * between the estimated widths of the part and of the part with the next candidate (which did
	 * not fit). It guides the next cut better than the box's size, which the estimate misjudges as
	 * much as it misjudges the font. 0 until a run has been cut.
	 */
	let cutFill = 0;
	/** The candidate end after the one `furthestFitting` last found (it did not fit), or -1. */
	let nextCandidate = -1;
	const fillOfCut = () => (cutFill > 0 ? cutFill * (1 + 1e-9) : capacity);

	/**
	 * The furthest of the candidate ends ends[first..] (ascending, all after `start`) to which the
	 * text from `start` fits, or -1 when none does. The search starts at the last candidate whose
	 * estimated width stays within what the last cut part held (the box, before any was cut).
	 */
	const furthestFitting = (start: number, ends: number[], first: number): number => {
		if (first >= ends.length) return -1;
		const fill = fillOfCut();
		let guess = first - 1;
		let total = 0;
		let from = start;
		while (guess + 1 < ends.length && !beyondTypical(start, ends[guess + 1])) {
			total += estimate(from, ends[guess + 1], fill);
			if (total > fill) break;
			from = ends[guess + 1];
			guess += 1;
		}
		const found = searchLargest(first, ends.length - 1, Math.max(first, guess), (index) =>
			fitsSpan(start, ends[index])
		);
		nextCandidate = found + 1 < ends.length ? ends[Math.max(first, found + 1)] : -1;
		return found >= first ? ends[found] : -1;
	};

	/**
	 * Where a part ends that starts in word w, cut at a segment boundary or else between grapheme
	 * clusters (at least one per part): the end of the word itself when its rest fits after all.
	 * A segment estimated too wide for the box is cut between its clusters at once, so a run without
	 * any boundary (one long word) is laid out only near where its parts end, as spaced text is.
	 */
	const cutInsideWord = (start: number, w: number): number => {
		const word = words[w];
		const segments = endsOf('segments', word.start, word.end);
		const firstSegment = firstAbove(segments, start);
		const segmentStart = firstSegment > 0 ? segments[firstSegment - 1] : word.start;
		const segmentEnd = segments[firstSegment] ?? word.end;
		const byCluster = (): number => {
			const clusters = endsOf('clusters', segmentStart, segmentEnd);
			const firstCluster = firstAbove(clusters, start);
			const found = furthestFitting(start, clusters, firstCluster);
			return found > start ? found : (clusters[firstCluster] ?? segmentEnd);
		};
		const cut = (end: number) => {
			if (end < word.end) {
				const held = estimate(start, end);
				cutFill = nextCandidate > end ? (held + estimate(start, nextCandidate)) / 2 : held;
			}
			return end;
		};
		let firstToTry = firstSegment;
		const fill = fillOfCut();
		if (estimate(start, segmentEnd, fill) > fill) {
			const end = byCluster();
			if (end < segmentEnd) return cut(end);
			// The segment fits after all: the part ends at a later segment, or at this one.
			firstToTry = firstSegment + 1;
		}
		const bySegment = furthestFitting(start, segments, firstToTry);
		if (bySegment > start) return cut(bySegment);
		if (firstToTry > firstSegment) return cut(segmentEnd);
		// Not even one segment fits.
		return cut(byCluster());
	};

	// Only a text estimated to fit is laid out whole to check it.
	if (guessLastWord(words[0].start, 0) >= words.length - 1 && fitsSpan(0, text.length)) return whole;

	const parts: TextPart[] = [];
	let start = words[0].start;
	let w = 0;
	while (w < words.length) {
		const from = start;
		const guess = guessLastWord(from, w);
		const fitsTo = (k: number) => fitsSpan(from, words[k].end);
		let end: number;
		if (guess < w) {
			// Not even the rest of word w is estimated to fit: look for the cut inside it first, and
			// for later words only when the whole rest fitted after all.
			end = cutInsideWord(from, w);
			if (end === words[w].end)
				end = words[Math.max(w, searchLargest(w + 1, words.length - 1, w + 1, fitsTo))].end;
		} else {
			const last = searchLargest(w, words.length - 1, guess, fitsTo);
			end = last >= w ? words[last].end : cutInsideWord(from, w);
		}
		parts.push({ start: from, end });
		typical = Math.max(typical, end - from);
		while (w < words.length && words[w].end <= end) w += 1;
		if (w >= words.length) break;
		start = Math.max(end, words[w].start);
	}
	return parts;
}

/** The estimated widths of text in a measure style, from a canvas with the same font. */
function widthEstimator(style: MeasureStyle): (piece: string) => number {
	const property = (name: string) => style.properties[name] ?? '';
	const spacing = parseFloat(property('letter-spacing')) || 0;
	const upper = property('text-transform') === 'uppercase';
	let context: CanvasRenderingContext2D | null = null;
	try {
		context = document.createElement('canvas').getContext('2d');
	} catch {
		context = null;
	}
	if (context) {
		const family = property('font-family') || 'sans-serif';
		context.font = `${property('font-style') || 'normal'} ${property('font-weight') || '400'} ${style.fontSize}px ${family}`;
	}
	const cache = new Map<string, number>();
	return (piece) => {
		let width = cache.get(piece);
		if (width !== undefined) return width;
		const shown = (upper ? piece.toUpperCase() : piece).replace(/\t/g, '        ');
		width = context ? context.measureText(shown).width : shown.length * style.fontSize * 0.55;
		width += spacing * shown.length;
		if (piece.length <= 32) cache.set(piece, width);
		return width;
	};
}

/** The font shorthand of a measure style, as font loading understands it. */
function fontShorthand(style: MeasureStyle): string {
	const property = (name: string) => style.properties[name] ?? '';
	return `${property('font-style') || 'normal'} ${property('font-weight') || '400'} ${style.fontSize}px ${property('font-family') || 'sans-serif'}`;
}

/**
 * Whether the fonts a text needs in a style are ready to measure with: true at once, or a promise
 * that settles when their loading has ended (loaded or failed). A text measured before its web
 * font arrived would be split again when it did, sending the reader back to the first part.
 */
export function fontsReadyFor(style: MeasureStyle, text: string): true | Promise<unknown> {
	const fonts = typeof document === 'undefined' ? undefined : document.fonts;
	if (!fonts || typeof fonts.check !== 'function' || typeof fonts.load !== 'function') return true;
	// Each character once: which faces a text needs depends only on its characters.
	const sample = [...new Set(text)].join('');
	const font = fontShorthand(style);
	try {
		if (fonts.check(font, sample)) return true;
		return fonts.load(font, sample).catch(() => undefined);
	} catch {
		return true;
	}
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
	if (!(width > 0) || !(height > 0) || !text || !style || trimBreakable(text) === '') return whole;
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
		return splitIntoParts(text, {
			// The fractional height, not the rounded scroll height: three lines of 21.6px are 64.8px.
			fits: (candidate) => {
				paragraph.textContent = candidate;
				return paragraph.getBoundingClientRect().height <= available + 0.5;
			},
			width: widthEstimator(style),
			lineWidth: width,
			lines
		});
	} finally {
		holder.remove();
	}
}
