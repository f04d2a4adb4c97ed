/**
 * Loading a project's plug-in modules: each "*.qm-maker.js" file of its `plugins/` folder is read,
 * put to the user's trust (`plugin-trust.ts`), imported from an object URL and, when its default
 * export is a plug-in definition, registered with the runtime's `pluginRegistry`. Modules load one
 * after another in listing order; a failing module is skipped with its log and the rest still load.
 */
import { writable } from 'svelte/store';
import { pluginRegistry, type PluginDefinition } from '$runtime/plugins';
import { pluginFileSuffix } from '$storage/layout';
import { ProjectStorage } from '$storage/project-storage';
import { getProjectId } from '../hub/catalog';
import {
	decidePluginTrust,
	notePluginLoading,
	pluginSourceHash,
	type PluginModuleSource
} from './plugin-trust';

export { pluginFileSuffix };

/** The plug-in shown on the plugins page. */
export const selectedPlugin = writable<PluginDefinition | null>(null);

/** Plug-in files of the open project that were not loaded because the user has not trusted them. */
export const withheldPluginFiles = writable<string[]>([]);

/** Imports a module URL; the page's dynamic import, replaced only where there is none (unit tests). */
export type ModuleImporter = (url: string) => Promise<{ default?: unknown }>;

const pageImport: ModuleImporter = (url) => import(/* @vite-ignore */ url);

/** Runs a module's source and answers its default export when that is a plug-in definition. */
export async function importPluginModule(
	source: string,
	fileName: string,
	load: ModuleImporter = pageImport
): Promise<PluginDefinition | null> {
	let exported: unknown;
	const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
	try {
		exported = (await load(url)).default;
	} catch (error) {
		console.error(`Failed to execute plugin "${fileName}":`, error);
		return null;
	} finally {
		URL.revokeObjectURL(url);
	}
	const candidate = exported as Partial<PluginDefinition> | null | undefined;
	if (!candidate || typeof candidate !== 'object' || !candidate.name || !candidate.actions) {
		console.warn(
			`Plugin file "${fileName}" did not produce a valid Plugin. Ensure it exports a default plugin definition.`
		);
		return null;
	}
	return candidate as PluginDefinition;
}

/** Imports a module and registers its plug-in; null when it produced none or could not register. */
export async function loadPluginFromSource(
	source: string,
	fileName: string,
	load: ModuleImporter = pageImport
): Promise<PluginDefinition | null> {
	const definition = await importPluginModule(source, fileName, load);
	if (!definition) return null;
	return registerDefinition(definition, fileName);
}

function registerDefinition(definition: PluginDefinition, fileName: string): PluginDefinition | null {
	if (!Array.isArray(definition.actions)) {
		console.warn(`Plugin file "${fileName}" was skipped: its "actions" is not a list.`);
		return null;
	}
	try {
		pluginRegistry.register(definition);
		return definition;
	} catch (error) {
		console.error(`Failed to register plugin "${fileName}":`, error);
		// Take back whatever the failed registration left behind.
		try {
			if (pluginRegistry.getPlugin(definition.name) === definition)
				pluginRegistry.unregister(definition.name);
		} catch {
			// A name that cannot even be slugged was never stored.
		}
		return null;
	}
}

/** Where the loader reads the project's files; the storage facade unless a test gives its own. */
export interface PluginFiles {
	listProjectPluginFiles(folder: string): Promise<string[]>;
	readProjectPluginSource(folder: string, name: string): Promise<string | null>;
}

export interface LoadOptions {
	/** Ask again about modules the user declined before (the "Reload" button). */
	askDeclined?: boolean;
	files?: PluginFiles;
	load?: ModuleImporter;
	/** False once a newer load has started: this one then registers nothing more. */
	isCurrent?: () => boolean;
}

async function readModules(folder: string, files: PluginFiles): Promise<PluginModuleSource[]> {
	const modules: PluginModuleSource[] = [];
	for (const name of await files.listProjectPluginFiles(folder)) {
		if (!name.endsWith(pluginFileSuffix)) continue;
		let source: string | null;
		try {
			source = await files.readProjectPluginSource(folder, name);
		} catch (error) {
			console.warn(`Could not read plugin file "${name}".`, error);
			continue;
		}
		if (source === null || source === undefined) {
			console.warn(`Could not read plugin file "${name}".`);
			continue;
		}
		modules.push({ name, source, hash: await pluginSourceHash(source) });
	}
	return modules;
}

/**
 * Loads the project's plug-ins that the user trusts and answers the registered definitions. The
 * sources are read once, before the question, so what runs is exactly what was trusted.
 */
export async function loadProjectPlugins(
	folder: string,
	options: LoadOptions = {}
): Promise<PluginDefinition[]> {
	const files = options.files ?? ProjectStorage;
	const isCurrent = options.isCurrent ?? (() => true);
	const modules = await readModules(folder, files);
	const { allowed, withheld } = await decidePluginTrust(folder, getProjectId(folder), modules, {
		askDeclined: options.askDeclined
	});
	const loaded: PluginDefinition[] = [];
	if (!isCurrent()) return loaded;
	withheldPluginFiles.set(withheld);
	const runs = new Set(allowed);
	const projectId = getProjectId(folder);
	for (const module of modules) {
		if (!runs.has(module.name)) continue;
		// Noted first and given a moment to be stored: a module that hangs the page stays noted.
		notePluginLoading(projectId, module.hash);
		await new Promise((resolve) => setTimeout(resolve, 0));
		const definition = await importPluginModule(module.source, module.name, options.load);
		notePluginLoading(projectId, null);
		if (!isCurrent()) return loaded;
		if (!definition) continue;
		const registered = registerDefinition(definition, module.name);
		if (registered) loaded.push(registered);
	}
	console.log(`Loaded ${loaded.length} plugin(s) from project "${folder}".`);
	return loaded;
}

let generation = 0;
let inFlight: Promise<unknown> | null = null;

/**
 * Empties the registry and loads the project's plug-ins again. A newer call supersedes an older
 * one that is still running: the older one stops registering.
 */
export function reloadProjectPlugins(
	folder: string,
	options: Omit<LoadOptions, 'isCurrent'> = {}
): Promise<PluginDefinition[]> {
	const mine = ++generation;
	pluginRegistry.clear();
	withheldPluginFiles.set([]);
	const load = loadProjectPlugins(folder, { ...options, isCurrent: () => mine === generation });
	const tracked = load.catch(() => {});
	inFlight = tracked;
	void tracked.then(() => {
		if (inFlight === tracked) inFlight = null;
	});
	return load;
}

/** Settles once the plug-in load running now (if any) has finished, whatever its outcome. */
export async function pluginLoadSettled(): Promise<void> {
	while (inFlight) await inFlight;
}
