import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PluginRegistry, pluginRegistryVersion, type PluginDefinition } from './plugin-registry';
import { isPluginActionType, pluginActionType, pluginSlug } from './plugin-slug';

const action = (name: string) => ({ name, parameterDefs: {}, execute: () => {} });
const plugin = (name: string, ...actions: string[]): PluginDefinition => ({
	name,
	version: '1.2',
	actions: actions.map(action)
});

describe('plug-in slugs', () => {
	it.each([
		['My Cool: Plugin!', 'my-cool-plugin'],
		['my  plugin', 'my-plugin'],
		['My Plugin', 'my-plugin'],
		['!!!', ''],
		[' -a- ', 'a'],
		['--a--', 'a'],
		['a:b::c', 'a-b-c'],
		['Tabs\tand\nlines', 'tabs-and-lines'],
		['snake_case 2', 'snake_case-2'],
		['Ünïcode Ökay', 'ncode-kay'],
		['', '']
	])('%j slugs to %j', (text, slug) => {
		expect(pluginSlug(text)).toBe(slug);
	});

	it('makes plug-in action types', () => {
		expect(pluginActionType('Greeter', 'Say: Hello')).toBe('plugin:greeter:say-hello');
		expect(pluginActionType('!!!', 'Go')).toBe('plugin::go');
		expect(isPluginActionType('plugin::go')).toBe(true);
		expect(isPluginActionType('dialogueAction')).toBe(false);
		expect(isPluginActionType(undefined)).toBe(false);
	});
});

describe('plug-in registry', () => {
	let registry: PluginRegistry;
	let warn: ReturnType<typeof vi.spyOn>;
	let log: ReturnType<typeof vi.spyOn>;
	const version = () => get(pluginRegistryVersion);

	beforeEach(() => {
		registry = new PluginRegistry();
		warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		log = vi.spyOn(console, 'log').mockImplementation(() => {});
	});
	afterEach(() => vi.restoreAllMocks());

	it('registers a plug-in and its actions under their slugged types', () => {
		const before = version();
		const greeter = plugin('Greeter', 'Say: Hello', 'Wave');
		registry.register(greeter);
		expect(log).toHaveBeenCalledWith('Plugin "Greeter" v1.2 registered with 2 action(s).');
		expect(version()).toBe(before + 1);
		expect(registry.getAllActionTypes()).toEqual(['plugin:greeter:say-hello', 'plugin:greeter:wave']);
		const entry = registry.getAction('plugin:greeter:say-hello')!;
		expect(entry.plugin).toBe(greeter);
		expect(entry.actionDef).toBe(greeter.actions[0]);
		expect(entry.actionType).toBe('plugin:greeter:say-hello');
		expect(registry.getPlugin('GREETER')).toBe(greeter);
		expect(registry.isRegistered(' greeter ')).toBe(true);
		expect(registry.getAllActions()).toHaveLength(2);
	});

	it('a second plug-in with the same slug replaces the first and its actions', () => {
		registry.register(plugin('My Plugin', 'Old'));
		const second = plugin('my  plugin', 'New');
		registry.register(second);
		expect(warn).toHaveBeenCalledWith('Plugin "my  plugin" is already registered. Unregistering first.');
		expect(registry.getAllPlugins()).toEqual([second]);
		expect(registry.getAllActionTypes()).toEqual(['plugin:my-plugin:new']);
	});

	it('a later action whose name slugs like an earlier one replaces it', () => {
		const twins = plugin('Twins', 'Say Hi', 'say-hi');
		registry.register(twins);
		expect(registry.getAllActionTypes()).toEqual(['plugin:twins:say-hi']);
		expect(registry.getAction('plugin:twins:say-hi')!.actionDef).toBe(twins.actions[1]);
	});

	it('unregisters by slug, and warns about a name it does not hold', () => {
		registry.register(plugin('Greeter', 'Wave'));
		registry.register(plugin('Other', 'Wave'));
		const before = version();
		registry.unregister('GREETER');
		expect(log).toHaveBeenCalledWith('Plugin "GREETER" unregistered.');
		expect(registry.getAllActionTypes()).toEqual(['plugin:other:wave']);
		expect(version()).toBe(before + 1);

		registry.unregister('Greeter');
		expect(warn).toHaveBeenCalledWith('Plugin "Greeter" is not registered.');
		expect(version()).toBe(before + 1);
		expect(registry.getAllPlugins().map((entry) => entry.name)).toEqual(['Other']);
	});

	it('clear empties both maps and counts once', () => {
		registry.register(plugin('A', 'x'));
		registry.register(plugin('B', 'y'));
		const before = version();
		registry.clear();
		expect(registry.getAllPlugins()).toEqual([]);
		expect(registry.getAllActionTypes()).toEqual([]);
		expect(version()).toBe(before + 1);
	});

	it('a name of removed characters only gives types that begin "plugin::"', () => {
		registry.register(plugin('???', 'Go'));
		expect(registry.getAllActionTypes()).toEqual(['plugin::go']);
		expect(registry.isRegistered('!!!')).toBe(true);
	});
});
