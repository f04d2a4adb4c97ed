/**
 * The undo history of one dialogue script editor. Typing and deleting are merged into chunks (a
 * pause, a caret move, a space or a punctuation mark ends one); every other kind of edit (paste,
 * Enter, a completion, ...) is a step of its own. The history only holds snapshots; putting one
 * on screen is the editor's work.
 */

export type HistoryKind =
	| 'typing'
	| 'deleting'
	| 'paste'
	| 'cut'
	| 'drag-drop'
	| 'format'
	| 'bulk'
	| 'enter'
	| 'selection-delete'
	| 'autocomplete'
	| 'other';

export interface HistoryIntent {
	kind: HistoryKind;
	/** This edit starts a new step. */
	forceNewChunk?: boolean;
	/** The edit after this one starts a new step. */
	endChunk?: boolean;
	/** When the edit happened (ms); now when absent. */
	timestamp?: number;
}

export interface HistorySnapshot {
	text: string;
	cursorOffset: number;
}

export interface TextEditHistoryOptions {
	historyLimit?: number;
	chunkWindowMs?: number;
	breakInsertPattern?: RegExp;
}

/** Space, tab, line ends and the punctuation that ends a word. */
export const defaultBreakInsertPattern = /[ \t\r\n.,!?:;]/;

/** The kinds that are always a step of their own. */
export function historyIntent(kind: HistoryKind, extra: Partial<HistoryIntent> = {}): HistoryIntent {
	const single = kind !== 'typing' && kind !== 'deleting' && kind !== 'other';
	return single ? { kind, forceNewChunk: true, endChunk: true, ...extra } : { kind, ...extra };
}

/** What kind of edit an input type of an input or before-input event is. */
export function deriveHistoryIntent(
	inputType: string,
	data: string | null,
	hadSelection: boolean,
	breakInsertPattern: RegExp = defaultBreakInsertPattern
): HistoryIntent {
	switch (inputType) {
		case 'insertFromPaste':
			return historyIntent('paste');
		case 'deleteByCut':
			return historyIntent('cut');
		case 'insertFromDrop':
		case 'deleteByDrag':
			return historyIntent('drag-drop');
		case 'insertReplacementText':
			return historyIntent('bulk');
		case 'insertText':
		case 'insertCompositionText': {
			const breaks = data !== null && data !== '' && breakInsertPattern.test(data);
			return breaks ? historyIntent('typing', { endChunk: true }) : historyIntent('typing');
		}
		case 'insertParagraph':
		case 'insertLineBreak':
			return historyIntent('enter');
	}
	if (inputType.startsWith('format')) return historyIntent('format');
	if (inputType.startsWith('delete')) return historyIntent(hadSelection ? 'selection-delete' : 'deleting');
	if (inputType.startsWith('insert')) return historyIntent('bulk');
	return historyIntent('other');
}

type InputLike = Pick<InputEvent, 'inputType' | 'data'>;

export class TextEditHistory {
	readonly historyLimit: number;
	readonly chunkWindowMs: number;
	readonly breakInsertPattern: RegExp;

	undoStack: HistorySnapshot[] = [];
	redoStack: HistorySnapshot[] = [];
	historyInitialized = false;
	lastHistoryTimestamp: number | null = null;
	lastHistoryKind: HistoryKind | null = null;
	forceNextHistoryChunk = false;
	pendingInputHistoryIntent: HistoryIntent | null = null;

	constructor(options: TextEditHistoryOptions = {}) {
		this.historyLimit = Math.max(1, options.historyLimit ?? 200);
		this.chunkWindowMs = options.chunkWindowMs ?? 750;
		this.breakInsertPattern = options.breakInsertPattern ?? defaultBreakInsertPattern;
	}

	get isInitialized(): boolean {
		return this.historyInitialized;
	}

	get canUndo(): boolean {
		return this.undoStack.length > 1;
	}

	get canRedo(): boolean {
		return this.redoStack.length > 0;
	}

	/** Starts again from this text: it becomes the state that is never undone. */
	resetHistory(text: string, cursor: number): void {
		this.undoStack = [{ text, cursorOffset: clamp(cursor, text) }];
		this.redoStack = [];
		this.historyInitialized = true;
		this.lastHistoryTimestamp = null;
		this.lastHistoryKind = null;
		this.forceNextHistoryChunk = false;
		this.pendingInputHistoryIntent = null;
	}

	markNextEditAsNewChunk(): void {
		this.forceNextHistoryChunk = true;
		this.lastHistoryTimestamp = null;
		this.lastHistoryKind = null;
	}

	clearPendingInputIntent(): void {
		this.pendingInputHistoryIntent = null;
	}

	/**
	 * Reads a before-input event: the browser's own undo and redo are answered with "undo" or
	 * "redo" (the editor runs its own instead); anything else prepares the intent of the coming input.
	 */
	prepareIntentFromBeforeInput(event: InputLike, hasSelection: boolean): 'undo' | 'redo' | null {
		if (event.inputType === 'historyUndo') return 'undo';
		if (event.inputType === 'historyRedo') return 'redo';
		this.pendingInputHistoryIntent = deriveHistoryIntent(
			event.inputType,
			event.data,
			hasSelection,
			this.breakInsertPattern
		);
		return null;
	}

	/** The intent of an input event: the one its before-input prepared, else its own. */
	consumeIntentForInput(event: InputLike): HistoryIntent {
		const prepared = this.pendingInputHistoryIntent;
		this.pendingInputHistoryIntent = null;
		return prepared ?? deriveHistoryIntent(event.inputType, event.data, false, this.breakInsertPattern);
	}

	pushHistorySnapshot(text: string, cursor: number, intent: HistoryIntent): void {
		const snapshot = { text, cursorOffset: clamp(cursor, text) };
		if (!this.historyInitialized) {
			this.resetHistory(snapshot.text, snapshot.cursorOffset);
			return;
		}
		const last = this.undoStack.at(-1);
		if (last && last.text === snapshot.text) {
			last.cursorOffset = snapshot.cursorOffset;
			return;
		}
		const now = intent.timestamp ?? Date.now();
		const previousKind = this.lastHistoryKind;
		const sameRun =
			(previousKind === 'typing' && intent.kind === 'typing') ||
			(previousKind === 'deleting' && intent.kind === 'deleting');
		const newChunk =
			!last ||
			this.forceNextHistoryChunk ||
			intent.forceNewChunk === true ||
			this.lastHistoryTimestamp === null ||
			now - this.lastHistoryTimestamp > this.chunkWindowMs ||
			!sameRun;
		if (newChunk) {
			this.undoStack.push(snapshot);
			if (this.undoStack.length > this.historyLimit) this.undoStack.shift();
		} else {
			last.text = snapshot.text;
			last.cursorOffset = snapshot.cursorOffset;
		}
		this.redoStack = [];
		this.lastHistoryTimestamp = now;
		this.lastHistoryKind = intent.kind;
		this.forceNextHistoryChunk = intent.endChunk === true;
	}

	/** The snapshot to show after one step back, or null at the starting state. */
	undo(): HistorySnapshot | null {
		if (this.undoStack.length <= 1) return null;
		this.redoStack.push(this.undoStack.pop()!);
		this.markNextEditAsNewChunk();
		return { ...this.undoStack.at(-1)! };
	}

	/** The snapshot to show after one step forward, or null when nothing was undone. */
	redo(): HistorySnapshot | null {
		const next = this.redoStack.pop();
		if (!next) return null;
		this.undoStack.push(next);
		this.markNextEditAsNewChunk();
		return { ...next };
	}
}

function clamp(cursor: number, text: string): number {
	if (!Number.isFinite(cursor)) return text.length;
	return Math.min(Math.max(0, Math.round(cursor)), text.length);
}
