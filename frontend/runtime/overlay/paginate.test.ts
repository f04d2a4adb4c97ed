import { describe, expect, it } from 'vitest';
import { graphemeEnds } from '../dialogue/graphemes';
import { searchLargest, splitIntoParts, trimBreakable, type PartMeasure, type TextPart } from './paginate';

/**
 * A box of one line that holds `budget` UTF-16 units of text, white space included; the width
 * estimate is exact (one px per unit). `measured` counts the units laid out by the checks.
 */
function budgetOf(budget: number, estimate: (piece: string) => number = (piece) => piece.length) {
	const measure: PartMeasure & { calls: number; measured: number } = {
		calls: 0,
		measured: 0,
		fits(candidate) {
			measure.calls += 1;
			measure.measured += candidate.length;
			return candidate.length <= budget;
		},
		width: estimate,
		lineWidth: budget,
		lines: 1
	};
	return measure;
}

const texts = (text: string, parts: TextPart[]) => parts.map((part) => text.slice(part.start, part.end));

/** The parts in order, each followed by the white space up to the next: the whole text again. */
function rejoin(text: string, parts: TextPart[]): string {
	let joined = text.slice(0, parts[0].start);
	parts.forEach((part, index) => {
		joined += text.slice(part.start, part.end);
		const next = parts[index + 1]?.start ?? text.length;
		const gap = text.slice(part.end, next);
		expect(trimBreakable(gap), 'only breakable white space lies between parts').toBe('');
		joined += gap;
	});
	return joined;
}

/** Whether every part starts and ends between two grapheme clusters of the text. */
function onClusterBoundaries(text: string, parts: TextPart[]): boolean {
	const boundaries = new Set([0, ...graphemeEnds(text)]);
	return parts.every((part) => boundaries.has(part.start) && boundaries.has(part.end));
}

describe('splitting a page into parts', () => {
	it.each([
		['several short words', 'one two three four five six seven eight nine ten', 12],
		['a long word among short ones', 'a supercalifragilisticexpialidocious b c', 8],
		['astral characters only', '😀😁😂🤣😃😄😅😆😉😊😋😎', 5],
		['astral characters in words', 'go 𝒜𝒷𝒸𝒹𝑒𝒻𝑔 to 🙂🙂 now', 4],
		['several spaces and line breaks', 'first   line\n\nsecond\tline   third   ', 9],
		['leading white space', '   lead word and more words here', 10],
		['a box of one unit', 'ab 😀 c', 1],
		['joined emoji', '👩‍👩‍👧‍👦 and 👨🏽‍🚀 fly 🏳️‍🌈🏳️‍🌈🏳️‍🌈', 14],
		['accents written as two code points', 'cafe\u0301 re\u0301sume\u0301 nai\u0308ve', 5]
	])('%s: parts cover the text, fit and never split a character', (_, text, budget) => {
		const measure = budgetOf(budget);
		const parts = splitIntoParts(text, measure);
		expect(parts.length).toBeGreaterThan(1);
		expect(rejoin(text, parts)).toBe(text);
		expect(onClusterBoundaries(text, parts)).toBe(true);
		for (const part of parts) {
			const slice = text.slice(part.start, part.end);
			expect(part.end).toBeGreaterThan(part.start);
			// A part only overflows when it is a single cluster that cannot be cut further.
			if (!measure.fits(slice)) expect(graphemeEnds(slice)).toHaveLength(1);
		}
	});

	it('ends parts at word boundaries when words fit', () => {
		const text = 'alpha beta gamma delta';
		expect(texts(text, splitIntoParts(text, budgetOf(11)))).toEqual(['alpha beta', 'gamma delta']);
	});

	it('cuts a word wider than the box where the most of it fits', () => {
		const text = 'abcdefghij klm';
		expect(texts(text, splitIntoParts(text, budgetOf(4)))).toEqual(['abcd', 'efgh', 'ij', 'klm']);
	});

	it('never breaks at a no-break space: a French line keeps its ": « … »" with the words around it', () => {
		const text = 'Il dit\u00a0: «\u00a0Bonjour\u00a0» puis il part\u202f; enfin.';
		const parts = texts(text, splitIntoParts(text, budgetOf(19)));
		expect(parts).toEqual(['Il dit\u00a0:', '«\u00a0Bonjour\u00a0» puis il', 'part\u202f; enfin.']);
	});

	it('cuts text written without spaces at the word segmenter’s boundaries', () => {
		const text = 'ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ';
		const segments = new Intl.Segmenter('th', { granularity: 'word' });
		const boundaries = new Set([0, ...[...segments.segment(text)].map((s) => s.index + s.segment.length)]);
		const parts = splitIntoParts(text, budgetOf(12));
		expect(parts.length).toBeGreaterThan(2);
		expect(rejoin(text, parts)).toBe(text);
		for (const part of parts) expect(boundaries.has(part.end), text.slice(part.start, part.end)).toBe(true);
	});

	it('keeps a text that fits, or that is blank, as one part', () => {
		expect(splitIntoParts('short text', budgetOf(100))).toEqual([{ start: 0, end: 10 }]);
		expect(splitIntoParts('   \n ', budgetOf(1))).toEqual([{ start: 0, end: 5 }]);
		expect(splitIntoParts('\u00a0\u00a0', budgetOf(1))).toHaveLength(2);
	});

	it.each([
		['words', (n: number) => 'lantern quiet harbour amber stone '.repeat(n / 34)],
		['one run without spaces', (n: number) => 'x'.repeat(n)],
		['Thai without spaces', (n: number) => 'ภาษาไทยเขียนติดกัน'.repeat(n / 18)]
	])('work grows linearly with the text: %s', (_, make) => {
		const work = (size: number) => {
			const text = make(size);
			const measure = budgetOf(120);
			const parts = splitIntoParts(text, measure);
			expect(rejoin(text, parts)).toBe(text);
			return { perUnit: measure.measured / text.length, checksPerPart: measure.calls / parts.length };
		};
		const small = work(6_000);
		const large = work(120_000);
		// Each part is laid out a few times at about its own length, whatever the text's length.
		expect(large.perUnit).toBeLessThan(12);
		expect(large.perUnit).toBeLessThan(small.perUnit * 1.5);
		expect(large.checksPerPart).toBeLessThan(12);
	});

	it.each([
		['exact', (piece: string) => piece.length],
		['a fifth too narrow', (piece: string) => piece.length * 0.8],
		['far too narrow', (piece: string) => piece.length * 0.4],
		['far too wide', (piece: string) => piece.length * 3]
	])('cuts one long word with no more layout than spaced text of its length (estimate %s)', (_, estimate) => {
		const layout = (text: string) => {
			const measure = budgetOf(120, estimate);
			const parts = splitIntoParts(text, measure);
			expect(rejoin(text, parts)).toBe(text);
			return { checks: measure.calls, units: measure.measured };
		};
		const spaced = layout('lantern quiet harbour amber stone '.repeat(300));
		const unbroken = layout('lanternquietharbouramberstone'.repeat(350));
		// Laid out as often, and as much: only near where each part ends.
		expect(unbroken.checks).toBeLessThanOrEqual(spaced.checks);
		expect(unbroken.units).toBeLessThanOrEqual(spaced.units);
	});

	it('finds the parts however far off the width estimate is', () => {
		const text = 'lantern quiet harbour amber stone river '.repeat(50);
		const exact = splitIntoParts(text, budgetOf(60));
		for (const estimate of [() => 0, (piece: string) => piece.length * 7, () => 1e9])
			expect(splitIntoParts(text, budgetOf(60, estimate))).toEqual(exact);
	});
});

describe('searchLargest', () => {
	it.each([
		// low, high, guess, the largest value that passes
		[0, 100, 50, 37],
		[0, 100, 0, 37],
		[0, 100, 100, 37],
		[0, 100, 37, 37],
		[0, 100, 60, 100],
		[5, 100, 50, 4],
		[0, 0, 0, 0]
	])('in [%i, %i] from %i finds %i', (low, high, guess, answer) => {
		const tested: number[] = [];
		const found = searchLargest(low, high, guess, (value) => {
			tested.push(value);
			return value <= answer;
		});
		expect(found).toBe(Math.min(answer, high));
		expect(tested.length).toBeLessThanOrEqual(2 * Math.ceil(Math.log2(high - low + 2)) + 2);
	});
});
