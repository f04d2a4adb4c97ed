import { flushSync, mount, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const { activeMapId } = await import('$model/stores/active-map').then(
	() => import('$model/stores/active-scene')
);
const { setGameHandle, storyStore, deepCopy, defaultStory } = await import('$model');
const { mapScenesCreated, storyRestartListener } = await import('$runtime/game-stores');
const { CommandManager } = await import('./command-manager.svelte');
const { mapEditorState, resetMapEditorState } = await import('./map-editor-state.svelte');
const { setEventUndoTarget } = await import('./undo-target.svelte');
const { gridSize, mapZoom } = await import('./editor-stores');
const UndoRedoControls = (await import('./UndoRedoControls.svelte')).default;
const GridSettingsForm = (await import('./GridSettingsForm.svelte')).default;
const { formatZoomPercent, parseZoomPercent } = await import('./zoom-entry');
const { gridQuickSizes } = await import('./grid-quick-sizes');

const mounted: ReturnType<typeof mount>[] = [];
function render(component: Component) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	mounted.push(mount(component, { target }));
	flushSync();
	return target;
}

/** A running game with one created scene of map "m1" whose history is `manager`. */
function showScene(manager: InstanceType<typeof CommandManager> | null) {
	const scene = {
		sceneCreated: true,
		map: { id: 'm1' },
		toolsController: manager ? { commandManager: manager } : null
	};
	setGameHandle({ appMode: () => 'editor', getScene: () => scene as never, startScene: () => {} });
	activeMapId.set('m1');
}

function counter(manager: InstanceType<typeof CommandManager>) {
	const counts = { value: 0 };
	manager.commitAndExecute({ execute: () => counts.value++, undo: () => counts.value-- });
	return counts;
}

beforeEach(() => {
	vi.stubGlobal('navigator', { ...navigator, platform: 'Linux x86_64', userAgent: 'Linux' });
});

afterEach(() => {
	mounted.splice(0).forEach((component) => unmount(component));
	document.body.innerHTML = '';
	setGameHandle();
	activeMapId.set(null);
	resetMapEditorState();
	vi.unstubAllGlobals();
});

const buttons = (target: HTMLElement) => {
	const [undo, redo] = Array.from(target.querySelectorAll('button'));
	return { undo, redo, enabled: () => [!undo.disabled, !redo.disabled] };
};

function press(init: KeyboardEventInit, on: EventTarget = document.body) {
	const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
	on.dispatchEvent(event);
	flushSync();
	return event;
}

describe('UndoRedoControls', () => {
	it('are both disabled without a scene and follow the scene history once there is one', () => {
		const target = render(UndoRedoControls);
		const { undo, redo, enabled } = buttons(target);
		expect(enabled()).toEqual([false, false]);
		expect([undo.getAttribute('aria-label'), redo.getAttribute('aria-label')]).toEqual([
			'Undo (Ctrl+Z)',
			'Redo (Ctrl+Y)'
		]);

		const manager = new CommandManager();
		showScene(manager);
		flushSync();
		const count = counter(manager);
		flushSync();
		expect(enabled()).toEqual([true, false]);
		undo.click();
		flushSync();
		expect([count.value, ...enabled()]).toEqual([0, false, true]);
		redo.click();
		flushSync();
		expect([count.value, ...enabled()]).toEqual([1, true, false]);
	});

	it('find the history of a scene created after they mounted, with the map already active', () => {
		// The workspace marks the map active, then the first game start creates its scene.
		const scene = { sceneCreated: false, map: { id: 'm1' }, toolsController: null as unknown };
		setGameHandle({ appMode: () => 'editor', getScene: () => scene as never, startScene: () => {} });
		activeMapId.set('m1');
		const target = render(UndoRedoControls);
		const manager = new CommandManager();
		counter(manager);
		// What the scene's create step does.
		Object.assign(scene, { sceneCreated: true, toolsController: { commandManager: manager } });
		mapScenesCreated.update((count) => count + 1);
		flushSync();
		expect(buttons(target).enabled()).toEqual([true, false]);
	});

	it('reads the new history after a game restart', () => {
		const first = new CommandManager();
		showScene(first);
		counter(first);
		const target = render(UndoRedoControls);
		expect(buttons(target).enabled()).toEqual([true, false]);
		showScene(new CommandManager());
		storyRestartListener.update((n) => n + 1);
		flushSync();
		expect(buttons(target).enabled()).toEqual([false, false]);
	});

	it('answers the undo keys outside text fields only', () => {
		const manager = new CommandManager();
		showScene(manager);
		const count = counter(manager);
		render(UndoRedoControls);
		document.body.insertAdjacentHTML(
			'beforeend',
			'<input id="i"><textarea id="t"></textarea><div id="e" contenteditable="true">x</div>'
		);
		for (const id of ['i', 't', 'e']) {
			const field = document.getElementById(id)!;
			field.focus();
			expect(press({ key: 'z', ctrlKey: true }, field).defaultPrevented).toBe(false);
		}
		expect(count.value).toBe(1);
		(document.activeElement as HTMLElement).blur();

		expect(press({ key: 'z', ctrlKey: true }).defaultPrevented).toBe(true);
		expect(count.value).toBe(0);
		press({ key: 'y', ctrlKey: true });
		expect(count.value).toBe(1);
		press({ key: 'z', metaKey: true });
		press({ key: 'Z', metaKey: true, shiftKey: true });
		expect(count.value).toBe(1);
		expect(press({ key: 'a', ctrlKey: true }).defaultPrevented).toBe(false);
	});

	it('act on the event editor history on the events tab', () => {
		const manager = new CommandManager();
		showScene(manager);
		const count = counter(manager);
		const events = { canUndo: true, canRedo: false, undo: vi.fn(), redo: vi.fn() };
		const unregister = setEventUndoTarget(events);
		mapEditorState.mapEditorTab = 'events';
		const target = render(UndoRedoControls);
		press({ key: 'z', ctrlKey: true });
		buttons(target).undo.click();
		expect([events.undo.mock.calls.length, count.value]).toEqual([2, 1]);
		unregister();
		flushSync();
		expect(buttons(target).enabled()).toEqual([false, false]);
	});

	it('name the Apple keys on Apple platforms', () => {
		vi.stubGlobal('navigator', { ...navigator, platform: 'MacIntel' });
		const { undo, redo } = buttons(render(UndoRedoControls));
		expect([undo.getAttribute('aria-label'), redo.getAttribute('aria-label')]).toEqual([
			'Undo (⌘Z)',
			'Redo (⌘⇧Z)'
		]);
	});
});

describe('zoom field', () => {
	it.each([
		['150', 1.5],
		[' 75% ', 0.75],
		['12.5%', 0.125],
		['%40', 0.4],
		['', null],
		['abc', null],
		['Infinity', null]
	])('reads %j as %s', (text, expected) => {
		expect(parseZoomPercent(text)).toBe(expected);
	});

	it('shows the rounded percentage', () => {
		expect([formatZoomPercent(0.25), formatZoomPercent(1.234), formatZoomPercent(2 / 3)]).toEqual([
			'25%',
			'123%',
			'67%'
		]);
		expect(get(mapZoom)).toBeGreaterThan(0);
	});
});

describe('GridSettingsForm', () => {
	it.each([
		[undefined, [16, 8, 4, 2]],
		[16, [16, 8, 4, 2]],
		[8, [8, 16, 4, 2]],
		[32, [32, 16, 8, 4, 2]],
		[0, [16, 8, 4, 2]]
	])('quick sizes for tile size %s', (tileSize, expected) => {
		expect(gridQuickSizes(tileSize)).toEqual(expected);
	});

	it('sets the snap size from the quick buttons and the field, never below 1', () => {
		const story = deepCopy(defaultStory);
		story.maps[0] = { ...story.maps[0], id: 'm1', tileSize: 32 };
		storyStore.set(story);
		activeMapId.set('m1');
		const target = render(GridSettingsForm);
		const quick = () => Array.from(target.querySelectorAll('button')).map((b) => b.textContent);
		expect(quick()).toEqual(['32', '16', '8', '4', '2']);
		(target.querySelectorAll('button')[2] as HTMLButtonElement).click();
		flushSync();
		expect(get(gridSize)).toBe(8);
		expect(target.querySelector('[aria-pressed="true"]')?.textContent).toBe('8');
		const field = target.querySelector(
			'input[type="number"], input:not([type="checkbox"])'
		) as HTMLInputElement;
		expect(field.value).toBe('8');
		for (const [text, expected] of [
			['0', 1],
			['-5', 1],
			['', 1],
			['6', 6]
		] as const) {
			field.value = text;
			field.dispatchEvent(new Event('change', { bubbles: true }));
			flushSync();
			expect([text, get(gridSize)]).toEqual([text, expected]);
		}
		gridSize.set(4);
	});
});
