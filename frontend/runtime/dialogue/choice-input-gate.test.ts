import { describe, expect, it } from 'vitest';
import { ChoiceInputGate } from './choice-input-gate';

describe('when shown choices take answers', () => {
	it('the Enter that closed the dialogue, its repeats and a second Enter while they appear answer nothing', () => {
		const gate = new ChoiceInputGate();
		// Enter goes down and closes the dialogue; the choices appear while it is held.
		expect(gate.keyDown('Enter')).toBe(false);
		gate.shown();
		expect(gate.keyDown('Enter')).toBe(false); // its repeat
		gate.keyUp('Enter');
		expect(gate.keyDown('Enter')).toBe(false); // a quick second press, before they settled
		gate.settled();
		expect(gate.keyDown('Enter')).toBe(false); // still that press, repeating
		gate.keyUp('Enter');
		expect(gate.keyDown('Enter')).toBe(true);
	});

	it('keys and clicks count only once the choices have settled, and never after they close', () => {
		const gate = new ChoiceInputGate();
		expect(gate.keyDown('ArrowDown')).toBe(false);
		gate.keyUp('ArrowDown');
		gate.shown();
		expect(gate.takesAnswers).toBe(false);
		gate.settled();
		expect(gate.takesAnswers).toBe(true);
		expect(gate.keyDown('ArrowDown')).toBe(true);
		expect(gate.keyDown('ArrowDown')).toBe(true); // held down after they settled: it repeats
		gate.closed();
		gate.settled();
		expect([gate.takesAnswers, gate.keyDown('Enter')]).toEqual([false, false]);
	});

	it('a key held while the page lost the keyboard counts as released', () => {
		const gate = new ChoiceInputGate();
		gate.keyDown('KeyZ');
		gate.released();
		gate.shown();
		gate.settled();
		expect(gate.keyDown('KeyZ')).toBe(true);
	});
});
