import { expect, it } from 'vitest';
import { fuzzyMatch, matchesAnyField } from './match-fields';

it.each([
	['Dragon', 'drgn', true, 'the query is a subsequence'],
	['Dragon', 'DRAG', true, 'a substring, case ignored'],
	['Dragon', 'ngd', false, 'the right letters in the wrong order'],
	['Dragon', 'dragons', false, 'the query is longer than the text'],
	['Dragon', '   ', true, 'a blank query matches'],
	['', 'd', false, 'an empty text never matches'],
	['   ', '', true, 'an empty query matches even a blank text'],
	['  Forest  ', ' forest ', true, 'blanks around both are ignored'],
	['Été', 'ét', true, 'letters outside ASCII'],
	['a😀b', '😀b', true, 'a character outside the basic plane']
])('fuzzyMatch(%j, %j) is %s: %s', (text, query, expected) => {
	expect(fuzzyMatch(text, query)).toBe(expected);
});

it.each([
	['grass', ['Grass tiles'], true],
	['  PACK ', [undefined, 'Forest pack'], true],
	['dragon', ['Rock', 'Dragon Pack', ''], true],
	['ann', ['Rock', null, 'Joanna'], true],
	['water', ['Rock', 'Forest pack', 'Joanna'], false],
	['x', ['', null, undefined], false],
	['', [], true]
])('matchesAnyField(%j, %j) is %s', (query, fields, expected) => {
	expect(matchesAnyField(query as string, fields as string[])).toBe(expected);
});
