import { afterEach, describe, expect, it, vi } from 'vitest';
import { generateId, toKey } from './ids';

/** Makes Math.random return the given fractions in turn. */
function drawSequence(...fractions: number[]) {
	const spy = vi.spyOn(Math, 'random');
	for (const fraction of fractions) spy.mockReturnValueOnce(fraction);
	return spy;
}

describe('generateId', () => {
	afterEach(() => vi.restoreAllMocks());

	it('draws again while the id is already used in its list', () => {
		const first = (0.5).toString(36).slice(2, 10);
		const spy = drawSequence(0.5, 0.5, 0.25);
		const id = generateId('character', [first]);
		expect(id).toBe((0.25).toString(36).slice(2, 10));
		expect(spy).toHaveBeenCalledTimes(3);
	});

	it('never returns an empty id: a draw of exactly 0 is drawn again', () => {
		drawSequence(0, 0.75);
		expect(generateId('', [])).toBe('r'); // 0.75 is 0.r in base 36
	});

	it('keeps at most `length` lower-case base-36 characters', () => {
		for (let i = 0; i < 200; i++) {
			expect(generateId('map', [])).toMatch(/^[0-9a-z]{1,8}$/);
			expect(generateId('dialogue-layout', [], 16)).toMatch(/^[0-9a-z]{1,16}$/);
		}
	});

	it('ignores the label', () => {
		drawSequence(0.123, 0.123);
		expect(generateId('character', [])).toBe(generateId('map', []));
	});
});

describe('toKey', () => {
	it.each([
		['NPC 1', 'npc_1'],
		['  Old Man!  ', 'old_man'],
		['__a__', 'a'],
		['', ''],
		['?!...', ''],
		['Café del Mar', 'caf_del_mar'],
		['Sound 2', 'sound_2']
	])('%j gives %j', (name, key) => {
		expect(toKey(name)).toBe(key);
	});
});
