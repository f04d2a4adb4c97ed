import { writable } from 'svelte/store';
import { expect, it } from 'vitest';
import type { PluginDefinition } from '$runtime/plugins';
import { keptSelection } from './plugin-selection';

const def = (name: string): PluginDefinition => ({ name, actions: [] });
const alpha = def('Alpha');
const beta = def('Beta');
const betaReloaded = def('Beta');

it.each([
	['nothing selected takes the first', null, [alpha, beta], alpha],
	['a listed selection stays', beta, [alpha, beta], undefined],
	['a reloaded plug-in of the same name replaces the old object', beta, [alpha, betaReloaded], betaReloaded],
	['a removed selection moves to the first remaining', beta, [alpha], alpha],
	['an empty list clears it', beta, [], null],
	['an empty list with nothing selected changes nothing', null, [], undefined]
])('%s', (_case, selected, list, expected) => {
	expect(keptSelection(list, writable(selected))).toBe(expected);
});
