import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapPointerCallbacks } from '$map-editor/editor-stores';
import { mapEditorState, resetMapEditorState } from '$map-editor/map-editor-state.svelte';
import MapCircleAreaInput from './MapCircleAreaInput.svelte';
import MapRectangleAreaInput from './MapRectangleAreaInput.svelte';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const mounted: ReturnType<typeof mount>[] = [];
afterEach(() => {
	for (const app of mounted.splice(0)) unmount(app);
	document.body.innerHTML = '';
	resetMapEditorState();
});

function render<P extends Record<string, unknown>>(component: never, props: P) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target, props }));
	flushSync();
	return target;
}

const pointer = () => get(mapPointerCallbacks)!;

describe('area inputs on the map', () => {
	it('a drag is written once, when it ends, and the numbers follow it meanwhile', () => {
		const writes: unknown[] = [];
		const target = render(MapRectangleAreaInput as never, {
			area: { x: 50, y: 50, width: 20, height: 20 },
			onchange: (area: unknown) => writes.push(area)
		});
		expect(mapEditorState.mapTool).toBe('pickArea');
		expect(pointer().onPointerDown?.({ x: 50, y: 50 })).toBe(true);
		for (let x = 52; x <= 70; x += 2) pointer().onPointerMove?.({ x, y: 50 });
		flushSync();
		expect(target.textContent).toContain('X: 70 Y: 50 W: 20 H: 20');
		expect(writes).toEqual([]);
		expect(pointer().onPointerUp?.({ x: 72, y: 54 })).toBe(true);
		expect(writes).toEqual([{ x: 72, y: 54, width: 20, height: 20 }]);
		// A click that only presses and releases on the area writes nothing.
		pointer().onPointerDown?.({ x: 72, y: 54 });
		pointer().onPointerUp?.({ x: 72, y: 54 });
		expect(writes).toHaveLength(1);
	});

	it('"Draw new area" then a click makes a circle of radius 8; unmounting gives the tool back', () => {
		mapEditorState.mapTool = 'panCamera';
		const writes: unknown[] = [];
		const target = render(MapCircleAreaInput as never, {
			area: null,
			onchange: (area: unknown) => writes.push(area)
		});
		expect(target.textContent).toContain('Area unset');
		expect(pointer().onPointerDown?.({ x: 10, y: 10 })).toBe(false);
		[...target.querySelectorAll('button')]
			.find((button) => button.textContent?.trim() === 'Draw new area')!
			.click();
		flushSync();
		expect(target.textContent).toContain('Draw in map to create new area');
		pointer().onPointerDown?.({ x: 30, y: 40 });
		pointer().onPointerUp?.({ x: 30, y: 40 });
		flushSync();
		expect(writes).toEqual([{ x: 30, y: 40, radius: 8 }]);
		expect(target.textContent).toContain('X: 30 Y: 40 R: 8');
		expect(target.textContent).toContain('Draw new area');
		for (const app of mounted.splice(0)) unmount(app);
		expect(mapEditorState.mapTool).toBe('panCamera');
		expect(get(mapPointerCallbacks)).toBeNull();
	});
});
