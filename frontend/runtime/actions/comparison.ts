/**
 * The comparisons of conditional blocks. Left is the tested variable's value, right the resolved
 * right-hand side; either may be missing (no such variable, or a value never set).
 */
import type { Comparison } from './types';

/** A string read as a number literal, white space around it ignored; blank is 0, other text NaN. */
function stringToNumber(text: string): number {
	return Number(text);
}

function isMissing(value: unknown): value is null | undefined {
	return value === undefined || value === null;
}

/**
 * Loose equality: same kinds by content (a NaN equals nothing); missing or null equals only missing
 * or null; booleans count as 1 and 0; a number and a string compare as numbers.
 */
export function looseEquals(left: unknown, right: unknown): boolean {
	if (isMissing(left) || isMissing(right)) return isMissing(left) && isMissing(right);
	if (typeof left === typeof right) return left === right;
	const a = typeof left === 'boolean' ? Number(left) : left;
	const b = typeof right === 'boolean' ? Number(right) : right;
	if (typeof a === 'number' && typeof b === 'number') return a === b;
	if (typeof a === 'number' && typeof b === 'string') return a === stringToNumber(b);
	if (typeof a === 'string' && typeof b === 'number') return stringToNumber(a) === b;
	return false;
}

function toNumber(value: unknown): number {
	if (typeof value === 'number') return value;
	if (typeof value === 'boolean') return Number(value);
	if (value === null) return 0;
	if (typeof value === 'string') return stringToNumber(value);
	return NaN;
}

/**
 * Ordered comparison: false when either side is missing; two strings compare by UTF-16 code
 * units, anything else as numbers, and a NaN makes it false.
 */
function relational(test: (order: number) => boolean) {
	return (left: unknown, right: unknown): boolean => {
		if (left === undefined || right === undefined) return false;
		if (typeof left === 'string' && typeof right === 'string') {
			return test(left < right ? -1 : left > right ? 1 : 0);
		}
		const a = toNumber(left);
		const b = toNumber(right);
		if (Number.isNaN(a) || Number.isNaN(b)) return false;
		return test(a < b ? -1 : a > b ? 1 : 0);
	};
}

export const comparisonOperators: Record<Comparison, (left: unknown, right: unknown) => boolean> = {
	'=': looseEquals,
	'!=': (left, right) => !looseEquals(left, right),
	'<': relational((order) => order < 0),
	'>': relational((order) => order > 0),
	'<=': relational((order) => order <= 0),
	'>=': relational((order) => order >= 0)
};
