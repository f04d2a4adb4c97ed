import { describe, expect, it } from 'vitest';
import { splitIntoParts, type TextPart } from './paginate';

/** A box that holds `budget` UTF-16 units of text, white space included. */
const budgetOf = (budget: number) => (candidate: string) => candidate.length <= budget;

/** The parts in order, each followed by the white space up to the next: the whole text again. */
function rejoin(text: string, parts: TextPart[]): string {
	let joined = text.slice(0, parts[0].start);
	parts.forEach((part, index) => {
		joined += text.slice(part.start, part.end);
		const next = parts[index + 1]?.start ?? text.length;
		const gap = text.slice(part.end, next);
		expect(gap.trim(), 'only white space lies between parts').toBe('');
		joined += gap;
	});
	return joined;
}

describe('splitting a page into parts', () => {
	it.each([
		['several short words', 'one two three four five six seven eight nine ten', 12],
		['a long word among short ones', 'a supercalifragilisticexpialidocious b c', 8],
		['astral characters only', '😀😁😂🤣😃😄😅😆😉😊😋😎', 5],
		['astral characters in words', 'go 𝒜𝒷𝒸𝒹𝑒𝒻𝑔 to 🙂🙂 now', 4],
		['several spaces and line breaks', 'first   line\n\nsecond\tline   third   ', 9],
		['leading white space', '   lead word and more words here', 10],
		['a box of one unit', 'ab 😀 c', 1]
	])('%s: parts cover the text, fit and never split a character', (_, text, budget) => {
		const fits = budgetOf(budget);
		const parts = splitIntoParts(text, fits);
		expect(parts.length).toBeGreaterThan(1);
		expect(rejoin(text, parts)).toBe(text);
		for (const part of parts) {
			const slice = text.slice(part.start, part.end);
			expect(part.end).toBeGreaterThan(part.start);
			// A part only overflows when it is a single character that cannot be cut further.
			if (!fits(slice)) expect([...slice]).toHaveLength(1);
			expect(slice).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
		}
	});

	it('ends parts at word boundaries when words fit', () => {
		const text = 'alpha beta gamma delta';
		const parts = splitIntoParts(text, budgetOf(11));
		expect(parts.map((part) => text.slice(part.start, part.end))).toEqual(['alpha beta', 'gamma delta']);
	});

	it('cuts a word wider than the box where the most of it fits', () => {
		const text = 'abcdefghij klm';
		expect(splitIntoParts(text, budgetOf(4)).map((part) => text.slice(part.start, part.end))).toEqual([
			'abcd',
			'efgh',
			'ij',
			'klm'
		]);
	});

	it('keeps a text that fits, or that is blank, as one part', () => {
		expect(splitIntoParts('short text', budgetOf(100))).toEqual([{ start: 0, end: 10 }]);
		expect(splitIntoParts('   \n ', budgetOf(1))).toEqual([{ start: 0, end: 5 }]);
	});
});
