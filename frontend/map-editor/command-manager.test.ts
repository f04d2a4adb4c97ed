import { describe, expect, it } from 'vitest';
import {
	CommandManager,
	StrokeCommand,
	undoHistoryLimit,
	type MapEditorCommand
} from './command-manager.svelte';

/** A command that appends what it does to a shared log. */
function recorder(log: string[], name: string): MapEditorCommand {
	return { execute: () => log.push(`do ${name}`), undo: () => log.push(`undo ${name}`) };
}

const flags = (manager: CommandManager) => ({ ...manager.state });

describe('CommandManager', () => {
	it('changes nothing when undoing or redoing with empty stacks', () => {
		const manager = new CommandManager();
		manager.undo();
		manager.redo();
		expect(flags(manager)).toEqual({ canUndo: false, canRedo: false });
		expect([manager.undoStack, manager.redoStack]).toEqual([[], []]);
	});

	it('records without running on commit, runs once on commitAndExecute, and never records on execute', () => {
		const log: string[] = [];
		const manager = new CommandManager();
		manager.commit(recorder(log, 'stroke'));
		expect(log).toEqual([]);
		manager.commitAndExecute(recorder(log, 'place'));
		expect(log).toEqual(['do place']);
		manager.execute(recorder(log, 'preview'));
		expect(log).toEqual(['do place', 'do preview']);
		expect(manager.undoStack).toHaveLength(2);
		expect(flags(manager)).toEqual({ canUndo: true, canRedo: false });
	});

	it('undoes and redoes in order, and a commit after an undo clears redo', () => {
		const log: string[] = [];
		const manager = new CommandManager();
		manager.commitAndExecute(recorder(log, 'a'));
		manager.commitAndExecute(recorder(log, 'b'));
		manager.undo();
		manager.undo();
		expect(flags(manager)).toEqual({ canUndo: false, canRedo: true });
		manager.redo();
		expect(log).toEqual(['do a', 'do b', 'undo b', 'undo a', 'do a']);
		expect(flags(manager)).toEqual({ canUndo: true, canRedo: true });

		manager.commit(recorder(log, 'c'));
		expect(flags(manager)).toEqual({ canUndo: true, canRedo: false });
		manager.redo();
		expect(log.at(-1)).toBe('do a');
	});

	it('keeps only the newest commands beyond its bound', () => {
		const log: string[] = [];
		const manager = new CommandManager(3);
		for (const name of ['1', '2', '3', '4', '5']) manager.commit(recorder(log, name));
		for (let i = 0; i < 5; i++) manager.undo();
		expect(log).toEqual(['undo 5', 'undo 4', 'undo 3']);
		expect(flags(manager)).toEqual({ canUndo: false, canRedo: true });
		expect(new CommandManager().limit).toBe(undoHistoryLimit);
	});

	it('keeps its flags true to the stacks when a command fails', () => {
		const manager = new CommandManager();
		manager.commit({
			execute: () => {},
			undo: () => {
				throw new Error('gone');
			}
		});
		expect(() => manager.undo()).toThrow('gone');
		expect(flags(manager)).toEqual({ canUndo: false, canRedo: false });
	});
});

describe('StrokeCommand', () => {
	it('runs its parts in order and undoes them from the last', () => {
		const log: string[] = [];
		const stroke = new StrokeCommand();
		for (const name of ['a', 'b', 'c']) stroke.add(recorder(log, name));
		stroke.undo();
		stroke.execute();
		expect(log).toEqual(['undo c', 'undo b', 'undo a', 'do a', 'do b', 'do c']);
	});
});
