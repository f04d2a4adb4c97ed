import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import LicenseField from './LicenseField.svelte';

let app: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
});

function showField(initial: string) {
	const props = $state({ value: initial });
	const onchange = vi.fn((value: string) => {
		props.value = value;
	});
	const target = document.body.appendChild(document.createElement('div'));
	app = mount(LicenseField, {
		target,
		props: {
			get value() {
				return props.value;
			},
			onchange
		}
	});
	flushSync();
	const input = target.querySelector('input')!;
	const options = () =>
		Array.from(target.querySelectorAll('[role=option]')).map((option) => option.textContent?.trim());
	const type = (text: string) => {
		input.value = text;
		input.dispatchEvent(new Event('input', { bubbles: true }));
		flushSync();
	};
	const key = (name: string) => {
		const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
		input.dispatchEvent(event);
		flushSync();
		return event;
	};
	return { props, onchange, input, options, type, key, target };
}

describe('LicenseField', () => {
	it('is the control its "License" caption names', () => {
		const field = showField('MIT');
		const caption = [...field.target.querySelectorAll('label')].find(
			(label) => label.textContent === 'License'
		);
		expect(caption?.htmlFor).not.toBe('');
		expect(document.getElementById(caption!.htmlFor)).toBe(field.input);
	});

	it('opens on focus with every licence, filters as typed, and closes on Escape', () => {
		const field = showField('');
		expect(field.options()).toEqual([]);
		field.input.focus();
		flushSync();
		expect(field.options()).toHaveLength(9);
		field.type('cc-by-nc');
		expect(field.options()).toEqual(['CC-BY-NC 4.0', 'CC-BY-NC-SA 4.0']);
		field.key('Escape');
		expect(field.options()).toEqual([]);
		const down = field.key('ArrowDown');
		expect(down.defaultPrevented).toBe(true);
		expect(field.options()).toEqual(['CC-BY-NC 4.0', 'CC-BY-NC-SA 4.0']);
		field.type('MIT');
		expect(field.options()).toEqual([]);
	});

	it('choosing a suggestion reports it, closes the list and keeps the focus in the input', () => {
		const field = showField('');
		field.input.focus();
		field.type('apache');
		(field.target.querySelector('[role=option] button') as HTMLButtonElement).click();
		flushSync();
		expect(field.onchange).toHaveBeenCalledWith('Apache-2.0');
		expect(field.input.value).toBe('Apache-2.0');
		expect(field.options()).toEqual([]);
		expect(document.activeElement).toBe(field.input);
	});

	it('follows the stored licence while it is not being typed in', () => {
		const field = showField('MIT');
		expect(field.input.value).toBe('MIT');
		field.props.value = 'CC0';
		flushSync();
		expect(field.input.value).toBe('CC0');
		field.input.focus();
		field.type('GPL');
		field.props.value = 'CC0 again';
		flushSync();
		expect(field.input.value).toBe('GPL');
	});
});
