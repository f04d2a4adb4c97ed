import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { shellBridgeGlobal } from '../shell-bridge';
import ProjectRequiresUpdateModal from './ProjectRequiresUpdateModal.svelte';

const chat = 'https://chat.example.test/invite';

afterEach(() => {
	delete (window as unknown as Record<string, unknown>)[shellBridgeGlobal];
	vi.restoreAllMocks();
	document.body.innerHTML = '';
});

describe('"Get support" of the newer-project modal', () => {
	it.each([
		{ where: 'a browser', desktop: false },
		{ where: 'the desktop shell, which refuses new windows', desktop: true }
	])('opens the community chat in $where', async ({ desktop }) => {
		const invoke = vi.fn(async () => null);
		if (desktop)
			(window as unknown as Record<string, unknown>)[shellBridgeGlobal] = {
				invoke,
				listen: async () => () => {}
			};
		const open = vi.spyOn(window, 'open').mockImplementation(() => null);
		const component = mount(ProjectRequiresUpdateModal, {
			target: document.body,
			props: { communityUrl: chat, onclose: () => {} }
		});
		flushSync();
		const button = Array.from(document.querySelectorAll('button')).find(
			(b) => b.textContent?.trim() === 'Get support'
		)!;
		button.click();
		await Promise.resolve();
		if (desktop) {
			expect(invoke).toHaveBeenCalledWith('plugin:shell|open', { url: chat });
			expect(open).not.toHaveBeenCalled();
		} else {
			expect(open).toHaveBeenCalledWith(chat, '_blank', 'noopener');
			expect(invoke).not.toHaveBeenCalled();
		}
		unmount(component);
	});
});
