import { describe, expect, it } from 'vitest';
import { isValidSlotId } from '$runtime/saves/slot-id';
import { formatVariableValue, gameVariableRows, variableTypeLabel } from './game-variables';
import { newSaveSlotId, saveSlotLabel } from './save-slots';

describe('save slot labels', () => {
	it.each([
		['the edited label first', 'Mine', 'Stored', 'Mine'],
		['the stored label when nothing is edited', '', 'Stored', 'Stored'],
		['the stored label when the edit is missing', undefined, 'Stored', 'Stored'],
		['"Save <slotId>" when both are empty', '', '', 'Save s1'],
		['"Save <slotId>" when the edit is only spaces', '   ', 'Stored', 'Save s1'],
		['trimmed', '  Cave  ', '', 'Cave']
	])('%s', (_case, edited, stored, label) => {
		expect(saveSlotLabel('s1', edited, stored)).toBe(label);
	});
});

describe('new slot ids', () => {
	it('are "slot-" and a UUID when the browser offers one', () => {
		expect(newSaveSlotId(() => '0b7c53a2-9f61-4c1e-8d0a-3f3f3f3f3f3f')).toBe(
			'slot-0b7c53a2-9f61-4c1e-8d0a-3f3f3f3f3f3f'
		);
		const real = newSaveSlotId();
		expect(real).toMatch(/^slot-[0-9a-f-]{36}$/);
		expect(isValidSlotId(real)).toBe(true);
	});

	it('are "slot-", the time and eight base-36 characters otherwise, and never repeat', () => {
		const ids = Array.from({ length: 50 }, () => newSaveSlotId(null));
		for (const id of ids) {
			expect(id).toMatch(/^slot-\d{13}-[0-9a-z]{8}$/);
			expect(isValidSlotId(id)).toBe(true);
		}
		expect(new Set(ids).size).toBe(ids.length);
	});
});

describe('game variables', () => {
	it.each([
		['an empty string as two double quotes', '', '""'],
		['a string in double quotes', 'north gate', '"north gate"'],
		['0 as 0', 0, '0'],
		['false as false', false, 'false'],
		['a variable never set as Unset', undefined, 'Unset']
	])('shows %s', (_case, value, text) => {
		expect(formatVariableValue(value)).toBe(text);
	});

	it('labels the types and reads rows only from a game with variables', () => {
		expect(['boolean', 'number', 'string'].map(variableTypeLabel)).toEqual(['Switch', 'Number', 'Text']);
		expect(gameVariableRows(undefined)).toBeNull();
		expect(
			gameVariableRows([{ id: 'v', name: 'Gold', type: 'number', value: 3, defaultValue: 0 } as never])
		).toEqual([{ id: 'v', name: 'Gold', type: 'number', value: 3 }]);
	});
});
