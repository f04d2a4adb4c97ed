import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import type { ParameterDefinition } from '$runtime/actions/types';
import PluginParameterTable from './PluginParameterTable.svelte';

let shown: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (shown) unmount(shown);
	shown = null;
	document.body.innerHTML = '';
});

function render(parameterDefs: Record<string, unknown>) {
	shown = mount(PluginParameterTable, {
		target: document.body,
		props: { parameterDefs: parameterDefs as Record<string, ParameterDefinition> }
	});
	flushSync();
	return [...document.querySelectorAll('[data-testid="plugin-parameter"]')].map((row) => {
		const cells = row.querySelectorAll('td');
		return {
			key: cells[0].textContent?.trim(),
			type: cells[1].textContent?.trim(),
			details: cells[2].textContent?.replace(/\s+/g, ' ').trim(),
			badges: [...cells[2].querySelectorAll('.badge')].map((badge) => badge.textContent)
		};
	});
}

describe('plug-in parameter table', () => {
	it.each([
		['string', 'String'],
		['string-enum', 'Enum'],
		['position', 'Position'],
		['map-circle-area', 'Map circle area'],
		['npc-animation-set-picker', 'NPC animation set'],
		['in-map-npc', 'In-map NPC'],
		['story-event-id', 'Story event'],
		['set-image-properties', 'Set image properties'],
		['variable-value', 'Variable value'],
		['sprite-sheet', ''],
		['constructor', ''],
		[undefined, '']
	])('type %j shows the badge %j', (type, label) => {
		const [row] = render({ p: { type, label: 'P', defaultValue: '' } });
		expect(row.type).toBe(label);
	});

	it('lists keys in order with label, description and defaults that are defined', () => {
		const rows = render({
			zeta: { type: 'number', label: 'Speed', description: 'Tiles per second', defaultValue: 0 },
			alpha: { type: 'boolean', label: 'Loop', defaultValue: false },
			note: { type: 'string', label: 'Note', defaultValue: undefined },
			none: { type: 'string', label: 'Bare' },
			pos: { type: 'position', label: 'Where', defaultValue: { x: 1, y: 2 } }
		});
		expect(rows.map((row) => row.key)).toEqual(['zeta', 'alpha', 'note', 'none', 'pos']);
		expect(rows.map((row) => row.details)).toEqual([
			'Speed Tiles per second Default: 0',
			'Loop Default: false',
			'Note',
			'Bare',
			'Where Default: {"x":1,"y":2}'
		]);
	});

	it('shows a badge per option of an enum, and none for other types with options', () => {
		const rows = render({
			mood: {
				type: 'string-enum',
				label: 'Mood',
				defaultValue: 'calm',
				options: [
					{ label: 'Calm', value: 'calm' },
					{ label: 'Angry <b>', value: 'angry' },
					{ label: 'Also calm', value: 'calm' }
				]
			},
			text: { type: 'string', label: 'Text', defaultValue: '', options: [{ label: 'Ignored', value: 'x' }] }
		});
		expect(rows[0].badges).toEqual(['Calm', 'Angry <b>', 'Also calm']);
		expect(rows[1].badges).toEqual([]);
		expect(document.querySelector('b')).toBeNull();
	});
});
