import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeImage, registerFakeImage } from '../testing/fake-image';
import type { AnimationDraft } from './animation-draft';
import FrameGridSelector from './FrameGridSelector.svelte';
import SpriteSheetAnimationsEditor from './SpriteSheetAnimationsEditor.svelte';

// A 4 x 2 sheet of 16 px frames is shown at scale 2: 32 px cells.
const sheet = 'blob:sheet';
const cell = 32;

let apps: ReturnType<typeof mount>[] = [];
beforeEach(() => {
	installFakeImage();
	registerFakeImage(sheet, 64, 32);
	HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as never;
});
afterEach(() => {
	apps.forEach((app) => unmount(app));
	apps = [];
	document.body.innerHTML = '';
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

async function settle() {
	await tick();
	await new Promise((done) => setTimeout(done));
	flushSync();
}

/** Mouse events on the grid at cell positions (the test DOM puts the grid at the page's origin). */
function at(col: number, row: number) {
	return { clientX: col * cell + cell / 2, clientY: row * cell + cell / 2, bubbles: true, button: 0 };
}
const grid = () => document.querySelector<HTMLElement>('[data-testid="frame-grid"]')!;
function dragOnGrid(from: [number, number], to: [number, number], releaseOn: EventTarget = window) {
	grid().dispatchEvent(new MouseEvent('mousedown', at(...from)));
	window.dispatchEvent(new MouseEvent('mousemove', at(...to)));
	releaseOn.dispatchEvent(new MouseEvent('mouseup', { ...at(...to), bubbles: true }));
	flushSync();
}

function mountEditor(showRoles = false) {
	const state = $state({ animations: [] as AnimationDraft[], hovered: null as number | null });
	const target = document.createElement('div');
	document.body.appendChild(target);
	apps.push(
		mount(SpriteSheetAnimationsEditor, {
			target,
			props: {
				imageUrl: sheet,
				frameWidth: 16,
				frameHeight: 16,
				showRoles,
				get animations() {
					return state.animations;
				},
				set animations(value) {
					state.animations = value;
				},
				get hoveredAnimIndex() {
					return state.hovered;
				},
				set hoveredAnimIndex(value) {
					state.hovered = value;
				}
			}
		})
	);
	return state;
}

const rows = () => [...document.querySelectorAll<HTMLTableRowElement>('[data-testid="animation-draft-row"]')];

describe('SpriteSheetAnimationsEditor', () => {
	it('names new drafts "animation_<n>" and never reuses a deleted one\'s number', async () => {
		const state = mountEditor();
		await settle();
		expect(grid().dataset.columns).toBe('4');
		expect(document.body.textContent).toContain('Click and drag to define an animation');
		expect(document.querySelector('table')).toBeNull();

		dragOnGrid([3, 0], [0, 0]);
		dragOnGrid([0, 1], [2, 1]);
		expect(state.animations).toEqual([
			{ name: 'animation_1', frameRate: 4, startCol: 3, startRow: 0, endCol: 0, endRow: 0 },
			{ name: 'animation_2', frameRate: 4, startCol: 0, startRow: 1, endCol: 2, endRow: 1 }
		]);
		rows()[1].querySelector<HTMLButtonElement>('[aria-label="Delete animation"]')!.click();
		flushSync();
		dragOnGrid([3, 1], [3, 1]);
		expect(state.animations.map((draft) => draft.name)).toEqual(['animation_1', 'animation_3']);
		expect([...document.querySelectorAll('th')].map((th) => th.textContent?.trim())).toEqual([
			'Preview',
			'Name',
			'Frame rate',
			'Delete'
		]);
	});

	it('moves a drafted run by its end and keeps its name, rate and role', async () => {
		const state = mountEditor(true);
		await settle();
		dragOnGrid([0, 0], [2, 0]);
		state.animations = [{ ...state.animations[0], name: 'walk', frameRate: 8, role: 'left' }];
		flushSync();
		// The left end dragged down the first column: a column run anchored at the right end.
		dragOnGrid([0, 0], [2, 1]);
		expect(state.animations).toEqual([
			{ name: 'walk', frameRate: 8, role: 'left', startCol: 2, startRow: 0, endCol: 2, endRow: 1 }
		]);
	});

	it('gives each movement role to one draft only', async () => {
		const state = mountEditor(true);
		await settle();
		dragOnGrid([0, 0], [1, 0]);
		dragOnGrid([2, 0], [3, 0]);
		const selects = () => rows().map((row) => row.querySelector<HTMLSelectElement>('select')!);
		const disabled = (select: HTMLSelectElement) =>
			[...select.options].filter((option) => option.disabled).map((option) => option.value);
		expect(disabled(selects()[1])).toEqual([]);

		selects()[0].value = 'left';
		selects()[0].dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(state.animations[0].role).toBe('left');
		expect(disabled(selects()[1])).toEqual(['left']);
		expect(disabled(selects()[0])).toEqual([]);

		selects()[0].value = 'idleDown';
		selects()[0].dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(disabled(selects()[1])).toEqual(['idleDown']);
	});

	it('highlights a run from its row and a row from its run', async () => {
		const state = mountEditor();
		await settle();
		dragOnGrid([0, 0], [1, 0]);
		dragOnGrid([0, 1], [3, 1]);
		const run = (index: number) =>
			document.querySelector(`[data-testid="frame-run"][data-index="${index}"]`)!;

		rows()[1].dispatchEvent(new MouseEvent('mouseenter'));
		flushSync();
		expect(state.hovered).toBe(1);
		expect(run(1).getAttribute('fill')).toBe('rgba(255, 255, 0, 0.35)');
		expect(run(0).getAttribute('fill')).toBe('rgba(255, 255, 255, 0.15)');
		rows()[1].dispatchEvent(new MouseEvent('mouseleave'));
		flushSync();
		expect(state.hovered).toBeNull();

		grid().dispatchEvent(new MouseEvent('mousemove', at(1, 0)));
		flushSync();
		expect(state.hovered).toBe(0);
		expect(rows()[0].dataset.hovered).toBe('true');
		expect(grid().style.cursor).toBe('col-resize');
		// Leaving row 1 must not clear the hover the grid set on row 0.
		rows()[1].dispatchEvent(new MouseEvent('mouseleave'));
		flushSync();
		expect(state.hovered).toBe(0);
		grid().dispatchEvent(new MouseEvent('mouseleave'));
		flushSync();
		expect(state.hovered).toBeNull();
		expect(grid().style.cursor).toBe('crosshair');
	});
});

describe('FrameGridSelector and the window', () => {
	function mountGrid() {
		const onAddAnimation = vi.fn();
		const target = document.createElement('div');
		document.body.appendChild(target);
		const field = document.createElement('input');
		document.body.appendChild(field);
		const app = mount(FrameGridSelector, {
			target,
			props: { imageUrl: sheet, frameWidth: 16, frameHeight: 16, animations: [], onAddAnimation }
		});
		apps.push(app);
		return { onAddAnimation, field, app };
	}

	it('ends a drag released off the grid, over a focused text field, and listens no more', async () => {
		const { onAddAnimation, field } = mountGrid();
		await settle();
		field.focus();
		const removed = vi.spyOn(window, 'removeEventListener');
		grid().dispatchEvent(new MouseEvent('mousedown', at(0, 0)));
		window.dispatchEvent(new MouseEvent('mousemove', at(2, 0)));
		// Off the grid: the end stays where it was last over a cell.
		window.dispatchEvent(new MouseEvent('mousemove', { clientX: 900, clientY: 900 }));
		field.dispatchEvent(new MouseEvent('mouseup', { clientX: 900, clientY: 900, bubbles: true }));
		expect(onAddAnimation).toHaveBeenCalledWith(0, 0, 2, 0);
		expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(['mousemove', 'mouseup']);

		// A press and release that began elsewhere adds nothing.
		field.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
		window.dispatchEvent(new MouseEvent('mouseup', at(1, 1)));
		expect(onAddAnimation).toHaveBeenCalledTimes(1);
	});

	it('stops listening when it goes away in the middle of a drag', async () => {
		const { onAddAnimation, app } = mountGrid();
		await settle();
		grid().dispatchEvent(new MouseEvent('mousedown', at(1, 0)));
		unmount(app);
		apps = apps.filter((entry) => entry !== app);
		window.dispatchEvent(new MouseEvent('mouseup', at(3, 0)));
		expect(onAddAnimation).not.toHaveBeenCalled();
	});

	it('ignores presses of other buttons', async () => {
		const { onAddAnimation } = mountGrid();
		await settle();
		grid().dispatchEvent(new MouseEvent('mousedown', { ...at(1, 0), button: 2 }));
		window.dispatchEvent(new MouseEvent('mouseup', at(1, 0)));
		expect(onAddAnimation).not.toHaveBeenCalled();
	});
});
