import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { activeMap, conditionalNestingLevels, storyStore, type ActionEntry } from '$model';
import { maxConditionalNesting } from '$model/limits';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { actionClipboard } from './action-clipboard.svelte';
import { copyActions, pasteActions } from './action-commands';
import { nestingLimitText } from './action-lists';
import { addConditional } from './action-picker';

// A story deeper than the limit is refused when it is opened, so the editor never makes one.

const conditional = (id: string, actions: ActionEntry[]): ActionEntry => ({
	isConditional: true,
	id,
	variableId: 'v',
	comparison: '=',
	eqaulsTo: { type: 'constant', value: 1 },
	actions
});

/** Conditionals "c1" (outermost) to "c<levels>" inside each other. */
function chain(levels: number): ActionEntry[] {
	let actions: ActionEntry[] = [];
	for (let level = levels; level >= 1; level--) actions = [conditional(`c${level}`, actions)];
	return actions;
}

const depth = () => conditionalNestingLevels(get(storyStore).maps[0].storyEvents[0].actions);

beforeEach(() => {
	resetModel(
		storyWithMaps({
			id: 'A',
			initialActions: [conditional('pair', [conditional('inner', [])])],
			storyEvents: [{ id: 'ev', name: 'Deep', actions: chain(maxConditionalNesting) }]
		})
	);
	activeMap.setStartScene('A');
	actionClipboard.clearAll();
	toastStore.toasts.splice(0);
});
afterEach(() => {
	toastStore.toasts.splice(0);
});

describe('the nesting limit in the editor', () => {
	it('adds a conditional up to the limit and refuses one more level with a toast', () => {
		expect(addConditional('ev', `c${maxConditionalNesting - 1}`)).toBeDefined();
		expect(depth()).toBe(maxConditionalNesting);
		expect(addConditional('ev', `c${maxConditionalNesting}`)).toBeUndefined();
		expect(depth()).toBe(maxConditionalNesting);
		expect(toastStore.toasts.map((t) => t.message)).toEqual([nestingLimitText]);
	});

	it('refuses a paste whose conditionals would go past the limit, and pastes where they fit', () => {
		copyActions(get(storyStore).maps[0].initialActions);
		toastStore.toasts.splice(0);
		const address = (level: number) => ({ storyEventId: 'ev', conditionalId: `c${level}` });
		expect(pasteActions('', 'after', address(maxConditionalNesting - 1), 'Pasted')).toBe(false);
		expect(toastStore.toasts.map((t) => t.message)).toEqual([nestingLimitText]);
		expect(depth()).toBe(maxConditionalNesting);
		expect(pasteActions('', 'after', address(maxConditionalNesting - 2), 'Pasted')).toBe(true);
		expect(depth()).toBe(maxConditionalNesting);
	});
});
