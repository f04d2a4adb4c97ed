/**
 * Undoable map edits and the per-scene undo manager.
 */

/** An undoable edit. `execute` runs again after `undo` (that is redo). */
export interface MapEditorCommand {
	execute(): void;
	undo(): void;
}

/** How many commands one scene's history keeps; the oldest is dropped beyond it. */
export const undoHistoryLimit = 500;

export class CommandManager {
	undoStack: MapEditorCommand[] = [];
	redoStack: MapEditorCommand[] = [];
	/** Follows the stacks: true where the stack is not empty. */
	state = $state({ canUndo: false, canRedo: false });

	constructor(readonly limit: number = undoHistoryLimit) {}

	/** Records an edit that has already been applied (a finished stroke). */
	commit(command: MapEditorCommand): void {
		this.undoStack.push(command);
		if (this.undoStack.length > this.limit) this.undoStack.splice(0, this.undoStack.length - this.limit);
		this.redoStack = [];
		this.refresh();
	}

	/** Runs an edit without recording it. */
	execute(command: MapEditorCommand): void {
		command.execute();
	}

	/** Records an edit and applies it once. */
	commitAndExecute(command: MapEditorCommand): void {
		this.commit(command);
		command.execute();
	}

	/** A command whose undo throws leaves both stacks (its edit is in an unknown state); the error goes on. */
	undo(): void {
		const command = this.undoStack.pop();
		if (!command) return;
		try {
			command.undo();
			this.redoStack.push(command);
		} finally {
			this.refresh();
		}
	}

	redo(): void {
		const command = this.redoStack.pop();
		if (!command) return;
		try {
			command.execute();
			this.undoStack.push(command);
		} finally {
			this.refresh();
		}
	}

	private refresh(): void {
		const canUndo = this.undoStack.length > 0;
		const canRedo = this.redoStack.length > 0;
		if (this.state.canUndo !== canUndo) this.state.canUndo = canUndo;
		if (this.state.canRedo !== canRedo) this.state.canRedo = canRedo;
	}
}

/** A stroke: the edits of one drag, undone from the last to the first. */
export class StrokeCommand implements MapEditorCommand {
	commands: MapEditorCommand[] = [];

	add(command: MapEditorCommand): void {
		this.commands.push(command);
	}

	execute(): void {
		for (const command of this.commands) command.execute();
	}

	undo(): void {
		for (let i = this.commands.length - 1; i >= 0; i--) this.commands[i].undo();
	}
}
