import { describe, expect, it } from 'vitest';
import { deriveHistoryIntent, TextEditHistory, type HistoryIntent } from './text-edit-history';

/** Types text one character at a time, `gap` ms apart, starting at `at`; answers the time after. */
function type(history: TextEditHistory, before: string, typed: string, at: number, gap = 50): number {
	let text = before;
	let time = at;
	for (const char of typed) {
		text += char;
		const intent = deriveHistoryIntent('insertText', char, false);
		history.pushHistorySnapshot(text, text.length, { ...intent, timestamp: time });
		time += gap;
	}
	return time;
}

function undoAll(history: TextEditHistory): string[] {
	const seen: string[] = [];
	for (let snapshot = history.undo(); snapshot; snapshot = history.undo()) seen.push(snapshot.text);
	return seen;
}

describe('TextEditHistory chunks', () => {
	it('two words and a full stop typed without a pause are two steps, each ending at its break', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		type(history, '', 'Hi you.', 1000);
		expect(undoAll(history)).toEqual(['Hi ', '']);
	});

	it('a pause over the chunk window starts a new step, one just inside it does not', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		let time = type(history, '', 'ab', 1000);
		time = type(history, 'ab', 'c', time - 50 + 750); // exactly 750 ms after "b": same step
		type(history, 'abc', 'd', time - 50 + 751);
		expect(undoAll(history)).toEqual(['abc', '']);
	});

	it('a caret move between typing starts a new step', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		const time = type(history, '', 'ab', 1000);
		history.markNextEditAsNewChunk();
		type(history, 'ab', 'cd', time);
		expect(undoAll(history)).toEqual(['ab', '']);
	});

	it('typing then deleting are separate steps; deletes merge with each other', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		const time = type(history, '', 'abcd', 1000);
		const del: HistoryIntent = deriveHistoryIntent('deleteContentBackward', null, false);
		history.pushHistorySnapshot('abc', 3, { ...del, timestamp: time });
		history.pushHistorySnapshot('ab', 2, { ...del, timestamp: time + 50 });
		expect(undoAll(history)).toEqual(['abcd', '']);
	});

	it('paste, Enter and completions are each a step of their own and end the chunk', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		let time = type(history, '', 'a', 1000);
		history.pushHistorySnapshot('a\n', 2, {
			...deriveHistoryIntent('insertParagraph', null, false),
			timestamp: time
		});
		time = type(history, 'a\n', 'b', time + 10);
		history.pushHistorySnapshot('a\nbXY', 5, {
			...deriveHistoryIntent('insertFromPaste', null, false),
			timestamp: time
		});
		expect(undoAll(history)).toEqual(['a\nb', 'a\n', 'a', '']);
	});
});

describe('TextEditHistory undo and redo', () => {
	it('undo at the starting text does nothing and keeps it', () => {
		const history = new TextEditHistory();
		history.resetHistory('start', 5);
		expect(history.undo()).toBeNull();
		expect(history.redo()).toBeNull();
		expect(history.undoStack).toEqual([{ text: 'start', cursorOffset: 5 }]);
	});

	it('redo walks forward again with the caret of each step; a new edit after an undo empties redo', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		type(history, '', 'one two', 1000);
		expect(history.undo()).toEqual({ text: 'one ', cursorOffset: 4 });
		expect(history.undo()).toEqual({ text: '', cursorOffset: 0 });
		expect(history.redo()).toEqual({ text: 'one ', cursorOffset: 4 });
		type(history, 'one ', 'x', 9000);
		expect(history.canRedo).toBe(false);
		expect(history.redo()).toBeNull();
		expect(undoAll(history)).toEqual(['one ', '']);
	});

	it('typing right after an undo starts a new step instead of merging into the restored one', () => {
		const history = new TextEditHistory();
		history.resetHistory('', 0);
		const time = type(history, '', 'ab', 1000);
		history.undo();
		type(history, '', 'c', time);
		expect(history.undoStack.map((snapshot) => snapshot.text)).toEqual(['', 'c']);
	});

	it('an unchanged text only moves the last caret; the first push of an unset history starts it', () => {
		const history = new TextEditHistory();
		expect(history.isInitialized).toBe(false);
		history.pushHistorySnapshot('abc', 99, { kind: 'typing' });
		expect(history.isInitialized).toBe(true);
		expect(history.undoStack).toEqual([{ text: 'abc', cursorOffset: 3 }]);
		history.pushHistorySnapshot('abc', 1, { kind: 'typing' });
		expect(history.undoStack).toEqual([{ text: 'abc', cursorOffset: 1 }]);
		expect(history.undo()).toBeNull();
	});

	it('keeps at most the history limit, dropping the oldest snapshots', () => {
		const history = new TextEditHistory({ historyLimit: 3 });
		history.resetHistory('', 0);
		for (const [index, text] of ['a', 'ab', 'abc', 'abcd'].entries())
			history.pushHistorySnapshot(text, text.length, {
				kind: 'paste',
				forceNewChunk: true,
				timestamp: index
			});
		expect(history.undoStack.map((snapshot) => snapshot.text)).toEqual(['ab', 'abc', 'abcd']);
		expect(undoAll(history)).toEqual(['abc', 'ab']);
	});
});

describe('intents of input events', () => {
	it.each([
		['insertFromPaste', null, false, 'paste', true],
		['deleteByCut', null, true, 'cut', true],
		['insertFromDrop', null, false, 'drag-drop', true],
		['deleteByDrag', null, true, 'drag-drop', true],
		['formatBold', null, true, 'format', true],
		['insertReplacementText', 'word', false, 'bulk', true],
		['insertText', 'a', false, 'typing', false],
		['insertCompositionText', 'か', false, 'typing', false],
		['insertParagraph', null, false, 'enter', true],
		['insertLineBreak', null, false, 'enter', true],
		['deleteContentBackward', null, false, 'deleting', false],
		['deleteWordBackward', null, true, 'selection-delete', true],
		['insertOrderedList', null, false, 'bulk', true],
		['historyUndo', null, false, 'other', false]
	] as const)('%s -> %s', (inputType, data, selection, kind, single) => {
		const intent = deriveHistoryIntent(inputType, data, selection);
		expect(intent.kind).toBe(kind);
		expect(intent.forceNewChunk === true).toBe(single);
		expect(intent.endChunk === true).toBe(single);
	});

	it.each([' ', '\t', '.', ',', '!', '?', ':', ';'])('typing %j ends the chunk', (char) => {
		expect(deriveHistoryIntent('insertText', char, false)).toEqual({ kind: 'typing', endChunk: true });
	});

	it('a before-input undo or redo is answered; other types prepare the coming input once', () => {
		const history = new TextEditHistory();
		expect(history.prepareIntentFromBeforeInput({ inputType: 'historyUndo', data: null }, false)).toBe(
			'undo'
		);
		expect(history.prepareIntentFromBeforeInput({ inputType: 'historyRedo', data: null }, false)).toBe(
			'redo'
		);
		expect(
			history.prepareIntentFromBeforeInput({ inputType: 'deleteContentBackward', data: null }, true)
		).toBeNull();
		// The input event itself cannot tell a selection was there: the prepared intent wins.
		expect(history.consumeIntentForInput({ inputType: 'deleteContentBackward', data: null }).kind).toBe(
			'selection-delete'
		);
		expect(history.consumeIntentForInput({ inputType: 'deleteContentBackward', data: null }).kind).toBe(
			'deleting'
		);
	});
});
