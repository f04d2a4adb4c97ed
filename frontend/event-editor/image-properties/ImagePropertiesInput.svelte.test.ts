import { flushSync, mount, unmount, type Component } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, type Action, type ActionEntry } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { activeSetImagePropertiesEditor } from '$runtime/game-container/image-placement';
import ActionParameterForm from '../parameter-form/ActionParameterForm.svelte';
import { registerImagePropertiesInput } from './register';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), afterNavigate: () => {} }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/a1') } }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

let apps: ReturnType<typeof mount>[] = [];
let unregister: () => void = () => {};

function renderForm(action: ActionEntry) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	const onchange = vi.fn();
	const app = mount(ActionParameterForm as Component<{ action: ActionEntry; onchange: () => void }>, {
		target,
		props: { action, onchange }
	});
	apps.push(app);
	flushSync();
	return { target, onchange, app };
}

function setImageAction(imageProperties: unknown = undefined): Action {
	return { id: 'set1', type: 'setImagePropertiesAction', imageProperties };
}

const input = (target: HTMLElement, key: string) =>
	target.querySelector<HTMLInputElement>(`input[data-field="${key}"]`)!;

function enter(field: HTMLInputElement, text: string) {
	field.value = text;
	field.dispatchEvent(new Event('input', { bubbles: true }));
	field.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

beforeEach(() => {
	resetModel(storyWithMaps({ id: 'A' }));
	activeMap.setStartScene('A');
	activeSetImagePropertiesEditor.set(null);
	unregister = registerImagePropertiesInput();
});

afterEach(() => {
	for (const app of apps) unmount(app);
	apps = [];
	unregister();
	document.body.innerHTML = '';
});

describe('the image-properties fields', () => {
	it.each([
		['position.x', '150', { position: { x: 100, y: 50 } }, '100'],
		['position.y', '-20', { position: { x: 50, y: 0 } }, '0'],
		['position.x', '', { position: { x: 0, y: 50 } }, '0'],
		['scale.x', '0', { scale: { x: 0.1, y: 1 } }, '0.1'],
		['scale.y', '', { scale: { x: 1, y: 1 } }, '1'],
		['opacity', '1.5', { opacity: 1 }, '1'],
		['opacity', '', { opacity: 1 }, '1'],
		['rotation', '45.678', { rotation: 45.68 }, '45.68'],
		['rotation', '', { rotation: 0 }, '0']
	])('typing into %s "%s" stores the clamped, rounded value', (key, text, expected, shown) => {
		const action = setImageAction({
			inGameImageId: 'img',
			position: { x: 50, y: 50 },
			scale: { x: 1, y: 1 },
			opacity: 0.5,
			rotation: 10
		});
		const { target, onchange } = renderForm(action);
		enter(input(target, key), text);
		expect(onchange).toHaveBeenCalled();
		expect(action.imageProperties).toMatchObject({ inGameImageId: 'img', ...expected });
		expect(input(target, key).value).toBe(shown);
	});

	it('an entry inside the range is stored while it is typed; one outside waits for the change', () => {
		const action = setImageAction();
		const { target } = renderForm(action);
		const x = input(target, 'position.x');
		x.value = '15';
		x.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(action.imageProperties).toMatchObject({ position: { x: 15 } });
		x.value = '150';
		x.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
		expect(action.imageProperties).toMatchObject({ position: { x: 15 } });
		x.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(action.imageProperties).toMatchObject({ position: { x: 100 } });
	});

	it('shows the image select, except for a Show Image action, which places its own image', () => {
		const { target } = renderForm(setImageAction());
		expect(target.querySelector('select')?.textContent).toContain('No image selected');
		const shown = renderForm({ id: 'show1', type: 'showImageAction', imageId: 'pic', imageProperties: {} });
		expect(shown.target.querySelector('[data-testid="image-properties-input"]')).not.toBeNull();
		expect(shown.target.querySelector('[data-testid="image-properties-input"] select')).toBeNull();
	});
});

describe('the game view channel', () => {
	it('publishes the field while shown, follows its value, takes edits from the view and clears on leaving', () => {
		const action = setImageAction({
			inGameImageId: 'img',
			position: { x: 20, y: 30 },
			scale: { x: 2, y: 2 }
		});
		const { target, app } = renderForm(action);
		const published = get(activeSetImagePropertiesEditor);
		expect(published).toMatchObject({
			actionId: 'set1',
			value: { inGameImageId: 'img', position: { x: 20, y: 30 }, scale: { x: 2, y: 2 }, opacity: 1 }
		});

		// A field edit reaches the view's copy.
		enter(input(target, 'rotation'), '90');
		expect(get(activeSetImagePropertiesEditor)?.value.rotation).toBe(90);

		// A drag on the view arrives through the handler and is stored normalised, like a field edit.
		get(activeSetImagePropertiesEditor)!.onChange({
			...get(activeSetImagePropertiesEditor)!.value,
			position: { x: 12.3456, y: 99.999 },
			scale: { x: 0.01, y: 3 }
		});
		flushSync();
		expect(action.imageProperties).toMatchObject({ position: { x: 12.35, y: 100 }, scale: { x: 0.1, y: 3 } });
		expect(input(target, 'position.x').value).toBe('12.35');
		expect(get(activeSetImagePropertiesEditor)?.value.position).toEqual({ x: 12.35, y: 100 });

		unmount(app);
		apps = apps.filter((entry) => entry !== app);
		expect(get(activeSetImagePropertiesEditor)).toBeNull();
	});

	it('leaves the store alone when another action has taken it', () => {
		const { app } = renderForm(setImageAction());
		const other = { actionId: 'other', value: get(activeSetImagePropertiesEditor)!.value, onChange: vi.fn() };
		activeSetImagePropertiesEditor.set(other);
		unmount(app);
		apps = apps.filter((entry) => entry !== app);
		expect(get(activeSetImagePropertiesEditor)).toBe(other);
	});
});
