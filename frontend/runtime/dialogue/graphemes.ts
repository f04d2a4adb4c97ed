/**
 * Grapheme clusters: what a reader sees as one character (a letter with its accents, an emoji with
 * its modifiers and joiners). Typing shows one cluster at a time, and text is never cut inside one.
 * Without the platform's segmenter, code points stand in for clusters.
 */

const graphemeSegmenter =
	typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function'
		? new Intl.Segmenter(undefined, { granularity: 'grapheme' })
		: null;

/** How much text the segmenter is given at once: its cost per segment grows with its input. */
const segmentWindow = 1024;

/**
 * The UTF-16 end of each segment of text[from, to), in order, the last one at `to`. The text is
 * given to the segmenter a window at a time, so the work stays linear in the text's length; a
 * segment cut by a window's edge is segmented again with the next window.
 */
export function segmentEnds(segmenter: Intl.Segmenter, text: string, from = 0, to = text.length): number[] {
	const ends: number[] = [];
	let at = from;
	let window = segmentWindow;
	while (at < to) {
		const limit = Math.min(to, at + window);
		const found: number[] = [];
		for (const { index, segment } of segmenter.segment(text.slice(at, limit)))
			found.push(at + index + segment.length);
		if (limit < to) found.pop();
		if (found.length === 0) {
			// One segment longer than the window: look at more of it.
			window *= 2;
			continue;
		}
		ends.push(...found);
		at = found[found.length - 1];
		window = segmentWindow;
	}
	return ends;
}

/** The UTF-16 end of each grapheme cluster of text[start, end), in order. */
export function graphemeEnds(text: string, start = 0, end = text.length): number[] {
	if (end <= start) return [];
	if (graphemeSegmenter) return segmentEnds(graphemeSegmenter, text, start, end);
	const ends: number[] = [];
	let at = start;
	for (const point of text.slice(start, end)) {
		at += point.length;
		ends.push(at);
	}
	return ends;
}
