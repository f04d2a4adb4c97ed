/**
 * Grapheme clusters: what a reader sees as one character (a letter with its accents, an emoji with
 * its modifiers and joiners). Typing shows one cluster at a time, and text is never cut inside one.
 * Without the platform's segmenter, code points stand in for clusters.
 */

const segmenter =
	typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function'
		? new Intl.Segmenter(undefined, { granularity: 'grapheme' })
		: null;

/** The UTF-16 end of each grapheme cluster of `text` from `start` up to `end`, in order. */
export function graphemeEnds(text: string, start = 0, end = text.length): number[] {
	const ends: number[] = [];
	if (end <= start) return ends;
	const piece = start === 0 && end === text.length ? text : text.slice(start, end);
	if (segmenter) {
		for (const { index, segment } of segmenter.segment(piece)) ends.push(start + index + segment.length);
		return ends;
	}
	let at = start;
	for (const point of piece) {
		at += point.length;
		ends.push(at);
	}
	return ends;
}

/** The grapheme clusters of a text. */
export function graphemes(text: string): string[] {
	const clusters: string[] = [];
	let from = 0;
	for (const to of graphemeEnds(text)) {
		clusters.push(text.slice(from, to));
		from = to;
	}
	return clusters;
}
