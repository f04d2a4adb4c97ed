import { flushSync, mount, unmount } from 'svelte';
import { afterEach, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const { mapEditorState, resetMapEditorState } = await import('./map-editor-state.svelte');
const CollisionVisibilityToggle = (await import('./CollisionVisibilityToggle.svelte')).default;

afterEach(() => {
	resetMapEditorState();
	history.replaceState(null, '', '/');
});

it('toggles collision visibility in the editor and is disabled while a collision tool is active', () => {
	history.replaceState(null, '', '/editor/fixture/map/m1');
	const target = document.createElement('div');
	document.body.appendChild(target);
	const app = mount(CollisionVisibilityToggle, { target });
	flushSync();
	const button = target.querySelector('button')!;
	const icon = () => target.querySelector('span')!.classList.contains('text-red-600');
	expect([button.getAttribute('aria-label'), button.disabled, icon()]).toEqual([
		'Hide collisions',
		false,
		true
	]);
	button.click();
	flushSync();
	expect([button.getAttribute('aria-label'), mapEditorState.showCollisions, icon()]).toEqual([
		'Show collisions',
		false,
		false
	]);
	mapEditorState.mapTool = 'moveCollision';
	flushSync();
	// A collision tool shows them whatever the setting, and the button cannot hide them.
	expect([button.getAttribute('aria-label'), button.disabled, icon()]).toEqual([
		'Collision visibility (Tool active)',
		true,
		true
	]);
	unmount(app);
});
