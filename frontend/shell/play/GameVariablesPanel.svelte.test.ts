import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';

const state = vi.hoisted(() => ({ game: null as null | { variables?: { variables: unknown[] } } }));
vi.mock('$runtime/start-game', () => ({ runningGame: () => state.game }));

const { default: GameVariablesPanel } = await import('./GameVariablesPanel.svelte');

let component: ReturnType<typeof mount> | null = null;

afterEach(() => {
	if (component) unmount(component);
	component = null;
	document.body.innerHTML = '';
	state.game = null;
	vi.useRealTimers();
});

const cards = (target: HTMLElement) =>
	Array.from(target.querySelectorAll('[data-variable-id]'), (card) =>
		Array.from(card.children, (part) => part.textContent?.trim())
	);

describe('GameVariablesPanel', () => {
	it('waits for the game, then follows its variables every 250 ms, touching the list only on change', async () => {
		vi.useFakeTimers();
		const target = document.createElement('div');
		document.body.appendChild(target);
		component = mount(GameVariablesPanel, { target });
		flushSync();
		expect(target.textContent).toContain('Starting game...');

		state.game = { variables: { variables: [] } };
		vi.advanceTimersByTime(250);
		flushSync();
		expect(target.textContent).toContain('No variables in this story yet.');
		expect(target.querySelector('[data-testid="variable-count"]')!.textContent).toBe('0');

		const variables = [
			{ id: 'a', name: 'gate open', type: 'boolean', value: false },
			{ id: 'b', name: 'gold', type: 'number', value: 0 },
			{ id: 'c', name: 'password', type: 'string', value: '' },
			{ id: 'd', name: 'later', type: 'string', value: undefined }
		];
		state.game = { variables: { variables } };
		vi.advanceTimersByTime(250);
		flushSync();
		expect(target.querySelector('[data-testid="variable-count"]')!.textContent).toBe('4');
		expect(cards(target)).toEqual([
			['gate open', 'Switch', 'false'],
			['gold', 'Number', '0'],
			['password', 'Text', '""'],
			['later', 'Text', 'Unset']
		]);

		const changes: MutationRecord[] = [];
		const watcher = new MutationObserver((records) => changes.push(...records));
		watcher.observe(target, { subtree: true, childList: true, characterData: true });
		vi.advanceTimersByTime(1000);
		flushSync();
		await Promise.resolve();
		expect(changes.splice(0)).toHaveLength(0);

		variables[1].value = 12;
		vi.advanceTimersByTime(250);
		flushSync();
		await Promise.resolve();
		expect(cards(target)[1]).toEqual(['gold', 'Number', '12']);
		expect(changes.length).toBeGreaterThan(0);
		watcher.disconnect();
	});
});
