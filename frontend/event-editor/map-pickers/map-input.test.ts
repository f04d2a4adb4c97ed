import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapPointerCallbacks } from '$map-editor/editor-stores';
import { mapEditorState, resetMapEditorState } from '$map-editor/map-editor-state.svelte';
import { borrowMapPointer, mapPointerBorrowerCount } from './map-input';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

afterEach(() => resetMapEditorState());

describe('borrowing the map pointer', () => {
	it.each([
		['the first leaves first', [0, 1]],
		['the last leaves first', [1, 0]]
	])('two area inputs at once, %s: never "pickArea" without callbacks', (_name, order) => {
		mapEditorState.mapTool = 'tileDraw';
		const seen: string[] = [];
		const giveBack = [
			borrowMapPointer({ onPointerDown: () => (seen.push('first'), true) }),
			borrowMapPointer({ onPointerDown: () => (seen.push('second'), false) })
		];
		expect(mapEditorState.mapTool).toBe('pickArea');
		get(mapPointerCallbacks)?.onPointerDown?.({ x: 1, y: 1 });
		// The newest is asked first; the first takes the press the second left.
		expect(seen).toEqual(['second', 'first']);

		giveBack[order[0]]();
		expect(mapEditorState.mapTool).toBe('pickArea');
		expect(get(mapPointerCallbacks)).not.toBeNull();
		giveBack[order[1]]();
		expect(mapEditorState.mapTool).toBe('tileDraw');
		expect(get(mapPointerCallbacks)).toBeNull();
		expect(mapPointerBorrowerCount()).toBe(0);
	});

	it('a tool chosen meanwhile is kept; giving back twice does nothing', () => {
		mapEditorState.mapTool = 'panCamera';
		const giveBack = borrowMapPointer({});
		mapEditorState.mapTool = 'tileErase';
		giveBack();
		giveBack();
		expect(mapEditorState.mapTool).toBe('tileErase');
		expect(get(mapPointerCallbacks)).toBeNull();
	});

	it('the press that was consumed keeps the moves and the release', () => {
		const moves: string[] = [];
		const giveBackA = borrowMapPointer({
			onPointerDown: () => true,
			onPointerMove: () => (moves.push('a'), true),
			onPointerUp: () => (moves.push('a-up'), true)
		});
		const giveBackB = borrowMapPointer({ onPointerMove: () => (moves.push('b'), false) });
		const callbacks = get(mapPointerCallbacks)!;
		callbacks.onPointerMove?.({ x: 0, y: 0 });
		callbacks.onPointerDown?.({ x: 0, y: 0 });
		callbacks.onPointerMove?.({ x: 1, y: 0 });
		callbacks.onPointerUp?.({ x: 1, y: 0 });
		callbacks.onPointerMove?.({ x: 2, y: 0 });
		expect(moves).toEqual(['b', 'a', 'a-up', 'b']);
		giveBackA();
		giveBackB();
	});
});
