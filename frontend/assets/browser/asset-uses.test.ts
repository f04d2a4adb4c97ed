import { expect, it } from 'vitest';
import type { Story } from '$model';
import { countAssetUses, deleteConfirmationText } from './asset-uses';

const maps = [
	{
		id: 'obj-1',
		initialActions: [
			{ id: 'act-1', type: 'showImage', imageId: 'obj-1' },
			{ id: 'act-2', type: 'if', then: [{ id: 'act-3', type: 'spawn', npcId: 'obj-1' }] }
		],
		mapObjects: [{ id: 'placed-1', objectId: 'obj-1', x: 1, y: 2 }]
	},
	{ id: 'map-2', initialActions: [{ id: 'act-4', text: 'obj-1 is a word here' }] }
];

it.each([
	['obj-1', 3, 'two action parameters (one nested) and a placement; the map id itself does not count'],
	['obj-2', 0, 'nothing names it'],
	['', 0, 'an empty id']
])('counts %j as used %i times: %s', (id, expected) => {
	expect(countAssetUses({ maps } as unknown as Story, id)).toBe(expected);
});

it('survives a story without maps and a map that holds itself', () => {
	const looped: Record<string, unknown> = { id: 'm', ref: 'x' };
	looped.self = looped;
	expect(countAssetUses({ maps: [looped] } as unknown as Story, 'x')).toBe(1);
	expect(countAssetUses({} as Story, 'x')).toBe(0);
});

it.each([
	[0, 'This action cannot be undone.'],
	[
		1,
		'Actions and map placements use this asset 1 time; they will no longer find it. This action cannot be undone.'
	],
	[
		4,
		'Actions and map placements use this asset 4 times; they will no longer find it. This action cannot be undone.'
	]
])('the confirmation for %i uses reads %j', (uses, text) => {
	expect(deleteConfirmationText(uses)).toBe(text);
});
