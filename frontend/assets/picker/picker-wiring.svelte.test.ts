import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyStore, deepCopy, defaultStory, type Story } from '$model';
import { registerCreateDialog, type CreateDialogProps } from '$assets/create-dialog-seam';
import { animationPickerComponent } from '$event-editor/animation-inputs/animation-picker-seam';
import type { AnimationPickerProps } from '$event-editor/animation-inputs/animation-picker-seam';
import { parameterInputFor, type ParameterInputProps } from '$event-editor/parameter-form/input-registry';
import { installFormInputs } from '$event-editor/parameter-form/form-inputs';
import AnimationPickerAdapter from './AnimationPickerAdapter.svelte';
import AssetPicker from './AssetPicker.svelte';
import AssetParameterInput from './AssetParameterInput.svelte';
import { registerAssetPickers } from './register';
import ReportingDialog from './testing/ReportingDialog.svelte';
import { reportingDialog } from './testing/reporting-dialog';

let cleanups: (() => void)[] = [];
let apps: ReturnType<typeof mount>[] = [];

beforeEach(() => {
	const story: Story = deepCopy(defaultStory);
	story.images = [{ id: 'sky', name: 'Sky', url: '' }];
	story.animations = [
		{
			id: 'walk',
			name: 'Walk',
			url: '',
			frameWidth: 16,
			frameHeight: 16,
			frameRate: 4,
			margin: 0,
			spacing: 0
		}
	];
	storyStore.set(story);
	reportingDialog.all = null;
	reportingDialog.id = '';
});

afterEach(() => {
	apps.forEach((app) => unmount(app));
	apps = [];
	cleanups.reverse().forEach((cleanup) => cleanup());
	cleanups = [];
	document.body.innerHTML = '';
});

function render<Props extends object>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	apps.push(
		mount(component as unknown as Component<Record<string, unknown>>, {
			target,
			props: props as Record<string, unknown>
		})
	);
	flushSync();
	return target;
}

async function settle() {
	for (let i = 0; i < 4; i++) {
		await tick();
		await new Promise((done) => setTimeout(done, 20));
	}
	flushSync();
}

describe('wiring', () => {
	it('the parameter form shows the picker for every asset kind, and the animation inputs use it', () => {
		installFormInputs();
		const before = parameterInputFor('image')!.component;
		cleanups.push(registerAssetPickers());
		for (const kind of ['image', 'animation', 'audio', 'npc'])
			expect(parameterInputFor(kind)?.component).toBe(AssetParameterInput);
		let shown: unknown;
		cleanups.push(animationPickerComponent.subscribe((component) => (shown = component)));
		expect(shown).toBe(AnimationPickerAdapter);
		// Taken out, the form's own inputs come back.
		cleanups.pop()!();
		cleanups.pop()!();
		expect(parameterInputFor('image')!.component).toBe(before);
	});

	it.each([
		['image', 'gone', 'missing', 'gone'],
		['image', 'sky', 'offered', 'Sky'],
		['audio', '', 'empty', 'No audio selected'],
		['npc', null, 'empty', 'No NPC selected'],
		['animation', 'walk', 'offered', 'Walk']
	])("an action's %s field holding %j shows %s", (kind, value, state, text) => {
		const writes: unknown[] = [];
		const target = render<ParameterInputProps>(AssetParameterInput, {
			paramKey: 'key',
			parameter: { label: 'Asset', type: kind as 'image', defaultValue: '' },
			value,
			onchange: (next) => writes.push(next),
			action: { id: 'a', type: 'showImageAction' },
			values: {},
			writeParameter: () => {}
		});
		const combobox = target.querySelector<HTMLElement>('[role="combobox"]')!;
		expect(combobox.dataset.selection).toBe(state);
		expect(combobox.textContent).toContain(text);
		// An empty field is shown in warning colours, as the form's selects were.
		expect(combobox.dataset.warning).toBe(state === 'offered' ? undefined : state);
		const clear = combobox.querySelector<HTMLButtonElement>('button[aria-label="Clear selection"]');
		expect(!!clear).toBe(state !== 'empty');
		clear?.click();
		expect(writes).toEqual(clear ? [''] : []);
	});
});

describe('the create footer', () => {
	it.each([
		['player', 'Player', true],
		['weapon', 'Weapon', true],
		['image', 'Image', false],
		['Map_Object', 'Map Object', false]
	])('of %j reads "+ Create new …" and is disabled: %s', async (assetType, label, disabled) => {
		for (const kind of ['image', 'map-object', 'npc'] as const)
			cleanups.push(registerCreateDialog(kind, ReportingDialog as Component<CreateDialogProps>));
		const target = render(AssetPicker, { assetType, value: null, onChange: () => {} });
		target.querySelector<HTMLElement>('[role="combobox"]')!.click();
		await settle();
		const footer = [...document.querySelectorAll('button')].find((button) =>
			button.textContent?.includes('+ Create new')
		)!;
		expect(footer.textContent!.trim()).toBe(`+ Create new ${label.toLowerCase()}`);
		expect(footer.disabled).toBe(disabled);
		expect(document.querySelector('input')!.getAttribute('placeholder')).toBe(
			`Search ${label.toLowerCase()} assets...`
		);
	});
});

describe('creating from an animation input', () => {
	async function createThrough() {
		const events: string[] = [];
		const target = render<AnimationPickerProps>(AnimationPickerAdapter, {
			value: '',
			placeholder: 'No animation selected',
			allowedIds: ['walk'],
			offerRoles: true,
			label: 'Animation',
			onpick: (id) => events.push(`pick ${id}`),
			oncreated: (ids, roles) => events.push(`created ${ids.join(',')} ${JSON.stringify(roles)}`)
		});
		target.querySelector<HTMLElement>('[role="combobox"]')!.click();
		await settle();
		const footer = [...document.querySelectorAll('button')].find((button) =>
			button.textContent?.includes('+ Create new animation')
		)!;
		expect(footer.disabled).toBe(false);
		footer.click();
		await settle();
		document.querySelector<HTMLButtonElement>('[data-testid="reporting-create"]')!.click();
		await settle();
		return events;
	}

	it('reports every created id with the roles, then the pick; the dialog is asked for hidden animations with roles', async () => {
		cleanups.push(registerCreateDialog('animation', ReportingDialog as Component<CreateDialogProps>));
		reportingDialog.all = { ids: ['a1', 'a2'], roles: { down: 'a1', up: 'a2' } };
		reportingDialog.id = 'a2';
		expect(await createThrough()).toEqual(['created a1,a2 {"down":"a1","up":"a2"}', 'pick a2']);
		expect(reportingDialog.openedWith).toEqual({ hidden: true, showRoles: true });
	});

	it('a dialog that reports only the id it made still has that id reported as created before the pick', async () => {
		cleanups.push(registerCreateDialog('animation', ReportingDialog as Component<CreateDialogProps>));
		reportingDialog.id = 'solo';
		expect(await createThrough()).toEqual(['created solo null', 'pick solo']);
	});

	it('a failing owner update does not lose the pick', async () => {
		cleanups.push(registerCreateDialog('animation', ReportingDialog as Component<CreateDialogProps>));
		reportingDialog.id = 'x';
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const events: string[] = [];
		const target = render<AnimationPickerProps>(AnimationPickerAdapter, {
			value: '',
			placeholder: 'No animation selected',
			allowedIds: [],
			offerRoles: false,
			onpick: (id) => events.push(`pick ${id}`),
			oncreated: () => {
				throw new Error('owner is gone');
			}
		});
		target.querySelector<HTMLElement>('[role="combobox"]')!.click();
		await settle();
		[...document.querySelectorAll('button')]
			.find((button) => button.textContent?.includes('+ Create'))!
			.click();
		await settle();
		document.querySelector<HTMLButtonElement>('[data-testid="reporting-create"]')!.click();
		await settle();
		expect(events).toEqual(['pick x']);
	});
});
