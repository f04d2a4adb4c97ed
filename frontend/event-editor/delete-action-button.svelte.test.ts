import { flushSync, mount, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, storyStore } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import DeleteActionButton from './DeleteActionButton.svelte';

type Navigation = { from: unknown; type: string };
const { goto, navigation } = vi.hoisted(() => ({
	goto: vi.fn(async () => {}),
	navigation: { current: { from: null, type: 'enter' } as Navigation }
}));
vi.mock('$app/navigation', () => ({
	goto,
	afterNavigate: (callback: (navigation: Navigation) => void) => callback(navigation.current)
}));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/a2') } }));

let component: ReturnType<typeof mount> | null = null;

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [
				{ id: 'a1', type: 'waitTimerAction', name: 'Wait' },
				{ id: 'a2', type: 'waitTimerAction', name: 'Wait' }
			]
		})
	);
	activeMap.setStartScene('A');
	toastStore.toasts.splice(0);
	goto.mockClear();
});
afterEach(() => {
	if (component) unmount(component);
	document.body.innerHTML = '';
});

function confirmDelete() {
	const target = document.createElement('div');
	document.body.appendChild(target);
	component = mount(DeleteActionButton, { target, props: { actionId: 'a2' } });
	flushSync();
	const buttons = () => [...document.querySelectorAll('button')];
	buttons()
		.find((button) => button.textContent?.trim() === 'Delete action')!
		.click();
	const dialog = document.querySelector('dialog')!;
	expect(dialog.getAttribute('aria-label')).toBe('Delete action');
	[...dialog.querySelectorAll('button')]
		.find((button) => button.textContent?.trim() === 'Delete action')!
		.click();
	flushSync();
}

describe('the action page delete button', () => {
	it('opened by a link or a reload goes to the map list, not back out of the editor', () => {
		const back = vi.spyOn(history, 'back');
		navigation.current = { from: null, type: 'enter' };
		confirmDelete();
		expect(back).not.toHaveBeenCalled();
		expect(goto).toHaveBeenCalledWith('/editor/s1/maps/A');
		expect(get(storyStore).maps[0].initialActions.map((action) => action.id)).toEqual(['a1']);
		toastStore.toasts.at(-1)!.actions![0].onClick();
		expect(get(storyStore).maps[0].initialActions.map((action) => action.id)).toEqual(['a1', 'a2']);
	});

	it('opened from a list in the editor goes back one entry', () => {
		const back = vi.spyOn(history, 'back').mockImplementation(() => {});
		navigation.current = { from: { url: new URL('http://localhost/editor/s1/maps/A') }, type: 'link' };
		confirmDelete();
		expect(back).toHaveBeenCalledOnce();
		expect(goto).not.toHaveBeenCalled();
		expect(toastStore.toasts.at(-1)?.message).toBe('Action deleted');
	});
});
