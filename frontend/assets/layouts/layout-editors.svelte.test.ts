import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
	createChoiceLayout,
	createDialogueLayout,
	type ChoiceLayout,
	type DialogueLayout,
	type Story
} from '$model';
import { button, click, settle, setUpTestProject, type TestProject } from '../testing/create-harness';
import ChoicesLayoutEditor from './ChoicesLayoutEditor.svelte';
import DialogueLayoutEditor from './DialogueLayoutEditor.svelte';

let project: TestProject;
afterEach(() => project.restore());

/** A layout held as a parent's `$state` and handed down bound, as the asset detail page does. */
function bound<T extends object>(record: T) {
	const state = $state({ record });
	const props = {
		get layout() {
			return state.record;
		},
		set layout(value: T) {
			state.record = value;
		}
	};
	return { state, props };
}

/** The control a field caption names. */
function field<T extends HTMLElement = HTMLInputElement>(root: ParentNode, caption: string): T {
	const label = [...root.querySelectorAll('label')].find((l) => l.textContent?.trim() === caption);
	const id = label?.getAttribute('for');
	const control = id ? root.querySelector(`[id="${id}"]`) : null;
	if (!control) throw new Error(`no field ${caption}`);
	return control as T;
}

const hasField = (root: ParentNode, caption: string) =>
	[...root.querySelectorAll('label')].some((l) => l.textContent?.trim() === caption);

function choose(select: HTMLSelectElement, value: string) {
	for (const option of select.options) option.selected = option.value === value;
	select.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

function type(control: HTMLInputElement | HTMLTextAreaElement, value: string, event = 'input') {
	control.value = value;
	control.dispatchEvent(new Event(event, { bubbles: true }));
	flushSync();
}

describe('DialogueLayoutEditor', () => {
	beforeEach(() => {
		project = setUpTestProject({
			images: [{ id: 'img-face', name: 'Face', url: 'face.png' }],
			player: {
				portraits: [{ id: 'p-happy', name: 'Happy', key: 'happy', sourceType: 'static', assetId: 'img-face' }]
			}
		} as unknown as Partial<Story>);
	});

	it('gives a fresh plain background after plain, nine slice and plain again', async () => {
		const layout = createDialogueLayout('d1', 'Main');
		layout.textBox.background = {
			type: 'plain',
			backgroundColor: '#123456',
			borderColor: '#abcdef',
			borderWidth: 9,
			borderRadius: 1
		};
		const { state, props } = bound<DialogueLayout>(layout);
		const root = project.mount(DialogueLayoutEditor, props);
		await settle();
		choose(field<HTMLSelectElement>(root, 'Type'), 'nine-slice');
		expect(state.record.textBox.background).toEqual({
			type: 'nine-slice',
			src: '',
			slice: { top: 8, right: 8, bottom: 8, left: 8 },
			repeat: 'stretch'
		});
		expect(hasField(root, 'Slice top') && !hasField(root, 'Border width')).toBe(true);
		choose(field<HTMLSelectElement>(root, 'Type'), 'plain');
		expect(state.record.textBox.background).toEqual({
			type: 'plain',
			backgroundColor: '#000000',
			borderColor: '#FFFFFF',
			borderWidth: 2,
			borderRadius: 6
		});
		expect(field(root, 'Border width').value).toBe('2');
	});

	it('offers "Vertical" only while the portrait style is "full"', async () => {
		const { state, props } = bound<DialogueLayout>(createDialogueLayout('d1', 'Main'));
		const root = project.mount(DialogueLayoutEditor, props);
		await settle();
		expect(button(root, 'Text box').getAttribute('aria-selected')).toBe('true');
		await click(button(root, 'Portrait'));
		expect(hasField(root, 'Vertical')).toBe(false);
		choose(field<HTMLSelectElement>(root, 'Style'), 'full');
		expect(hasField(root, 'Vertical')).toBe(true);
		choose(field<HTMLSelectElement>(root, 'Vertical'), 'below');
		expect(state.record.portrait.vertical).toBe('below');
		choose(field<HTMLSelectElement>(root, 'Style'), 'box');
		expect(hasField(root, 'Vertical')).toBe(false);
	});

	it('lists the layout\'s sound profiles on "Sounds" and opens a new one in its modal', async () => {
		const { state, props } = bound<DialogueLayout>(createDialogueLayout('d1', 'Main'));
		const root = project.mount(DialogueLayoutEditor, props);
		await settle();
		await click(button(root, 'Sounds'));
		expect(root.textContent).toContain('No sound profiles added.');
		await click(button(root, 'Add sound profile'));
		expect(state.record.dialogueSoundProfiles.map((profile) => profile.name)).toEqual(['Sound Profile 1']);
		const modal = root.querySelector('dialog[open]');
		expect(modal?.textContent).toContain('Edit dialogue sound profile');
		expect(modal?.querySelector('.modal-box')?.classList.contains('max-w-220')).toBe(true);
	});

	it.each([
		['a portrait that exists', 'p-happy', true],
		['a portrait id that no longer names one', 'p-gone', false],
		['no portrait', null, false]
	])('previews %s with or without its picture', async (_, portraitId, shown) => {
		const layout = createDialogueLayout('d1', 'Main');
		layout.portrait.enabled = true;
		layout.preview.samplePortraitId = portraitId;
		const { props } = bound<DialogueLayout>(layout);
		const root = project.mount(DialogueLayoutEditor, props);
		await settle();
		const preview = root.querySelector('[data-testid="dialogue-layout-preview"]')!;
		expect(preview.textContent).toContain('Sample text to show');
		expect(preview.querySelector('.portrait-frame') !== null).toBe(shown);
		expect(field<HTMLSelectElement>(root, 'Portrait').value).toBe(shown ? 'p-happy' : '');
	});

	it('stores the chosen sample portrait, and null for "None"', async () => {
		const { state, props } = bound<DialogueLayout>(createDialogueLayout('d1', 'Main'));
		const root = project.mount(DialogueLayoutEditor, props);
		await settle();
		const select = field<HTMLSelectElement>(root, 'Portrait');
		expect([...select.options].map((o) => o.textContent)).toEqual(['None', 'Happy']);
		choose(select, 'p-happy');
		expect(state.record.preview.samplePortraitId).toBe('p-happy');
		choose(select, '');
		expect(state.record.preview.samplePortraitId).toBeNull();
	});
});

describe('ChoicesLayoutEditor', () => {
	beforeEach(() => {
		project = setUpTestProject();
	});

	const rows = (root: ParentNode) =>
		[...root.querySelectorAll('[data-testid="choices-layout-preview"] .choice-row')].map((row) => ({
			text: row.textContent?.trim(),
			selected: row.classList.contains('choice-row--selected')
		}));

	it('stores every line of the choices but previews the non-empty ones', async () => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		type(field<HTMLTextAreaElement>(root, 'Choices (one per line)'), 'A\n\nB');
		expect(state.record.preview.sampleChoices).toEqual(['A', '', 'B']);
		expect(rows(root).map((row) => row.text)).toEqual(['A', 'B']);
	});

	it('previews "Choice 1..3" when the choices are cleared', async () => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		type(field<HTMLTextAreaElement>(root, 'Choices (one per line)'), '');
		expect(state.record.preview.sampleChoices).toEqual(['']);
		expect(rows(root).map((row) => row.text)).toEqual(['Choice 1', 'Choice 2', 'Choice 3']);
	});

	it('pulls the selected row into range when the choices shrink', async () => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		const row = field(root, 'Selected row');
		type(row, '3', 'change');
		expect(state.record.preview.selectedIndex).toBe(2);
		expect(rows(root)[2].selected).toBe(true);
		type(field<HTMLTextAreaElement>(root, 'Choices (one per line)'), 'Only one');
		await settle();
		expect(state.record.preview.selectedIndex).toBe(0);
		expect(rows(root)).toEqual([{ text: 'Only one', selected: true }]);
		expect(row.value).toBe('1');
	});

	it.each([
		['', 0],
		['9', 2],
		['-4', 0],
		['2', 1]
	])('"Selected row" %j stores index %i', async (entry, index) => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		state.record.preview.selectedIndex = 1;
		flushSync();
		type(field(root, 'Selected row'), entry, 'change');
		expect(state.record.preview.selectedIndex).toBe(index);
	});

	it('keeps what the user types and takes the record again when something else changes it', async () => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		const area = field<HTMLTextAreaElement>(root, 'Choices (one per line)');
		expect(area.value).toBe('Continue\nAsk a question\nLeave');
		type(area, 'Yes\n');
		expect(area.value).toBe('Yes\n');
		expect(state.record.preview.sampleChoices).toEqual(['Yes', '']);
		state.record.preview.sampleChoices = ['Undone', 'Back'];
		await settle();
		expect(area.value).toBe('Undone\nBack');
	});

	it('selects the row under the pointer in the preview', async () => {
		const { state, props } = bound<ChoiceLayout>(createChoiceLayout('c1', 'Choices'));
		const root = project.mount(ChoicesLayoutEditor, props);
		await settle();
		const second = root.querySelectorAll('[data-testid="choices-layout-preview"] .choice-row')[1];
		second.dispatchEvent(new MouseEvent('mouseenter'));
		flushSync();
		expect(state.record.preview.selectedIndex).toBe(1);
		expect(field(root, 'Selected row').value).toBe('2');
	});
});
