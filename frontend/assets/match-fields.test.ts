import { expect, it } from 'vitest';
import { matchesAnyField } from './match-fields';

it.each([
	['grass', ['Grass tiles'], true],
	['  PACK ', [undefined, 'Forest pack'], true],
	['ann', ['Rock', null, 'Joanna'], true],
	['water', ['Rock', 'Forest pack', 'Joanna'], false],
	['', [], true]
])('matchesAnyField(%j, %j) is %s', (query, fields, expected) => {
	expect(matchesAnyField(query as string, ...(fields as string[]))).toBe(expected);
});
