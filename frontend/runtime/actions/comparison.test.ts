import { describe, expect, it } from 'vitest';
import { comparisonOperators } from './comparison';
import type { Comparison } from './types';

// [left, comparison, right, result]; undefined is a missing value (no such variable, never set).
const cases: [unknown, Comparison, unknown, boolean][] = [
	// Loose equality: same kinds by content.
	['abc', '=', 'abc', true],
	['abc', '=', 'ABC', false],
	[2, '=', 2, true],
	[NaN, '=', NaN, false],
	[NaN, '!=', NaN, true],
	[true, '=', true, true],
	[false, '=', true, false],
	// Missing and null equal only each other.
	[undefined, '=', undefined, true],
	[undefined, '=', null, true],
	[null, '=', null, true],
	[undefined, '=', '', false],
	[null, '=', 0, false],
	[undefined, '=', false, false],
	[undefined, '!=', 0, true],
	// Numbers against strings compare as numbers.
	[1, '=', '1', true],
	['1', '=', 1, true],
	[1, '=', ' 1 ', true],
	[1, '=', '1.0', true],
	[1000, '=', '1e3', true],
	[16, '=', '0x10', true],
	[255, '=', '0xff', true],
	[0, '=', '', true],
	[0, '=', '   ', true],
	[0, '=', 'zero', false],
	[1, '=', '1px', false],
	[NaN, '=', 'NaN', false],
	// Booleans become 1 and 0 first.
	[false, '=', '', true],
	[false, '=', '0', true],
	[true, '=', '1', true],
	[true, '=', 1, true],
	[true, '=', 'true', false],
	[false, '=', 'false', false],
	[true, '!=', 2, true],
	// Ordered comparisons.
	[undefined, '<', 5, false],
	[5, '>', undefined, false],
	[undefined, '<=', undefined, false],
	['apple', '<', 'banana', true],
	['10', '<', '9', true],
	['Z', '<', 'a', true],
	['b', '>=', 'b', true],
	[10, '>', '9', true],
	['10', '>', 9, true],
	[2, '<=', 2, true],
	[2, '>=', 3, false],
	[null, '<', 1, true],
	[null, '>=', 0, true],
	[true, '>', 0, true],
	[false, '<', true, true],
	[5, '<', '', false],
	[0, '<=', '  ', true],
	[16, '>=', '0x10', true],
	[1, '<', 'abc', false],
	[1, '>', 'abc', false],
	[NaN, '<', 1, false],
	[NaN, '>=', NaN, false]
];

describe('comparison operators', () => {
	it.each(cases)('%j %s %j is %s', (left, comparison, right, expected) => {
		expect(comparisonOperators[comparison](left, right)).toBe(expected);
	});
});
