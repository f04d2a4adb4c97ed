/**
 * The plug-in loader over an in-memory plugins folder. Module sources really run: the test's
 * importer reads the object URL the loader made and imports its text as a data URL.
 */
import { resolveObjectURL } from 'node:buffer';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pluginRegistry } from '$runtime/plugins';
import {
	importPluginModule,
	loadProjectPlugins,
	pluginLoadSettled,
	reloadProjectPlugins,
	withheldPluginFiles,
	type ModuleImporter,
	type PluginFiles
} from './plugin-loader';
import {
	pluginLoadingKey,
	pluginSourceHash,
	pluginTrustKey,
	setPluginTrustAsker,
	type PluginTrustQuestion
} from './plugin-trust';

const folder = 'qm_0badf00d_plugins';
const projectId = '0badf00d';

const revoked: string[] = [];
const dataImport: ModuleImporter = async (url) => {
	const blob = resolveObjectURL(url);
	if (!blob) throw new Error(`no blob behind ${url}`);
	return import(/* @vite-ignore */ 'data:text/javascript,' + encodeURIComponent(await blob.text()));
};

const plugin = (
	name: string,
	actions = `[{ name: 'Go', parameterDefs: {}, execute: (p, c) => c.endAction() }]`
) => `export default { name: ${JSON.stringify(name)}, version: 1, actions: ${actions} };`;

function folderOf(files: Record<string, string | null>): PluginFiles & { reads: string[] } {
	const reads: string[] = [];
	return {
		reads,
		listProjectPluginFiles: async () => Object.keys(files),
		readProjectPluginSource: async (_folder, name) => {
			reads.push(name);
			return files[name] ?? null;
		}
	};
}

let questions: PluginTrustQuestion[];
let answer: boolean | null;
let removeAsker: () => void;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
let log: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	localStorage.clear();
	pluginRegistry.clear();
	questions = [];
	answer = true;
	removeAsker = setPluginTrustAsker(async (question) => {
		questions.push(question);
		return answer;
	});
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	error = vi.spyOn(console, 'error').mockImplementation(() => {});
	log = vi.spyOn(console, 'log').mockImplementation(() => {});
	const revoke = URL.revokeObjectURL.bind(URL);
	vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => {
		revoked.push(url);
		revoke(url);
	});
	revoked.length = 0;
});
afterEach(() => {
	removeAsker();
	vi.restoreAllMocks();
});

const names = () => pluginRegistry.getAllPlugins().map((definition) => definition.name);

describe('importing a module', () => {
	it.each([
		['no default export', 'export const x = 1;'],
		['a default that is not an object', 'export default "Greeter";'],
		['an empty name', `export default { name: '', actions: [] };`],
		['no actions', `export default { name: 'A' };`]
	])('%s is not a plug-in', async (_case, source) => {
		expect(await importPluginModule(source, 'a.qm-maker.js', dataImport)).toBeNull();
		expect(warn).toHaveBeenCalledWith(
			'Plugin file "a.qm-maker.js" did not produce a valid Plugin. Ensure it exports a default plugin definition.'
		);
		expect(revoked).toHaveLength(1);
	});

	it('a module that throws is logged and its URL still revoked', async () => {
		expect(await importPluginModule('throw new Error("boom");', 'bad.qm-maker.js', dataImport)).toBeNull();
		expect(error).toHaveBeenCalledWith('Failed to execute plugin "bad.qm-maker.js":', expect.any(Error));
		expect(revoked).toHaveLength(1);
	});
});

describe('loading a project', () => {
	it('loads trusted modules in listing order, skipping the invalid ones and other files', async () => {
		const files = folderOf({
			'b.qm-maker.js': plugin('Second'),
			'other.js': plugin('Never'),
			'throws.qm-maker.js': 'throw new Error("at import");',
			'count.qm-maker.js': plugin('Counted', '1'),
			'missing.qm-maker.js': null,
			'a.qm-maker.js': `export default { name: 'First', version: 2, actions: [] };`
		});
		const loaded = await loadProjectPlugins(folder, { files, load: dataImport });
		expect(loaded.map((definition) => definition.name)).toEqual(['Second', 'First']);
		expect(names()).toEqual(['Second', 'First']);
		expect(files.reads).not.toContain('other.js');
		expect(questions).toEqual([
			{ folder, files: ['b.qm-maker.js', 'throws.qm-maker.js', 'count.qm-maker.js', 'a.qm-maker.js'] }
		]);
		expect(warn).toHaveBeenCalledWith(
			'Plugin file "count.qm-maker.js" was skipped: its "actions" is not a list.'
		);
		expect(warn).toHaveBeenCalledWith('Could not read plugin file "missing.qm-maker.js".');
		expect(log).toHaveBeenCalledWith(`Loaded 2 plugin(s) from project "${folder}".`);
	});

	it('a later module sees an earlier one registered', async () => {
		const files = folderOf({
			'1.qm-maker.js': plugin('Base'),
			'2.qm-maker.js': plugin('Child')
		});
		// The second module is imported only after the first was registered.
		let seenAtSecondImport: string[] = [];
		const load: ModuleImporter = async (url) => {
			seenAtSecondImport = names();
			return dataImport(url);
		};
		await loadProjectPlugins(folder, { files, load });
		expect(seenAtSecondImport).toEqual(['Base']);
	});

	it('a registration that throws is taken back and the next module still loads', async () => {
		const files = folderOf({
			'bad.qm-maker.js': `export default { name: 'Bad', actions: [{ get name() { throw new Error('no name'); } }] };`,
			'good.qm-maker.js': plugin('Good')
		});
		await loadProjectPlugins(folder, { files, load: dataImport });
		expect(names()).toEqual(['Good']);
		expect(error).toHaveBeenCalledWith('Failed to register plugin "bad.qm-maker.js":', expect.any(Error));
	});
});

describe('trusting a project', () => {
	const files = () => folderOf({ 'a.qm-maker.js': plugin('A'), 'b.qm-maker.js': plugin('B') });

	it('asks once; the answer holds until a module changes', async () => {
		answer = false;
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(names()).toEqual([]);
		expect(get(withheldPluginFiles)).toEqual(['a.qm-maker.js', 'b.qm-maker.js']);

		// Opened again: no question, still nothing runs.
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(questions).toHaveLength(1);
		expect(names()).toEqual([]);

		// One module changed: only it is put to the user.
		answer = true;
		const changed = folderOf({ 'a.qm-maker.js': plugin('A'), 'b.qm-maker.js': plugin('B v2') });
		await reloadProjectPlugins(folder, { files: changed, load: dataImport });
		expect(questions[1].files).toEqual(['b.qm-maker.js']);
		expect(names()).toEqual(['B v2']);
		expect(get(withheldPluginFiles)).toEqual(['a.qm-maker.js']);

		// "Reload" asks again about the declined one.
		await reloadProjectPlugins(folder, { files: changed, load: dataImport, askDeclined: true });
		expect(questions[2].files).toEqual(['a.qm-maker.js']);
		expect(names()).toEqual(['A', 'B v2']);
	});

	it('asks again about a trusted module whose loading never finished, and can refuse it', async () => {
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(localStorage.getItem(pluginLoadingKey(projectId))).toBeNull();

		// The page hung while B loaded: its note stayed (as if the page had been killed then).
		const hangs: ModuleImporter = async (url) => {
			const text = await resolveObjectURL(url)!.text();
			if (text.includes('"B"')) {
				expect(localStorage.getItem(pluginLoadingKey(projectId))).toBe(await pluginSourceHash(plugin('B')));
				throw new Error('killed');
			}
			return dataImport(url);
		};
		await reloadProjectPlugins(folder, { files: files(), load: hangs });
		localStorage.setItem(pluginLoadingKey(projectId), await pluginSourceHash(plugin('B')));

		answer = false;
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(questions.at(-1)).toEqual({ folder, files: ['b.qm-maker.js'], unfinished: ['b.qm-maker.js'] });
		expect(names()).toEqual(['A']);
		// Refused: not asked again, not run.
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(questions).toHaveLength(2);
		expect(names()).toEqual(['A']);

		// Trusted again ("Reload"): it loads, and the note is gone.
		answer = true;
		await reloadProjectPlugins(folder, { files: files(), load: dataImport, askDeclined: true });
		expect(names()).toEqual(['A', 'B']);
		expect(localStorage.getItem(pluginLoadingKey(projectId))).toBeNull();
	});

	it('remembers answers by content hash in local storage, per project', async () => {
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		const record = JSON.parse(localStorage.getItem(pluginTrustKey(projectId))!);
		expect(record).toEqual({
			[await pluginSourceHash(plugin('A'))]: 'trusted',
			[await pluginSourceHash(plugin('B'))]: 'trusted'
		});
		// The same files in another project are asked about again.
		await reloadProjectPlugins('qm_12345678_copy', { files: files(), load: dataImport });
		expect(questions).toHaveLength(2);
	});

	it('an unanswered question, or nobody to ask, loads nothing and remembers nothing', async () => {
		answer = null;
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		removeAsker();
		await reloadProjectPlugins(folder, { files: files(), load: dataImport });
		expect(names()).toEqual([]);
		expect(localStorage.getItem(pluginTrustKey(projectId))).toBeNull();
		expect(questions).toHaveLength(1);
	});

	it('a project without plug-in modules asks nothing', async () => {
		await reloadProjectPlugins(folder, { files: folderOf({ 'readme.js': 'x' }), load: dataImport });
		expect(questions).toEqual([]);
	});

	it('a newer load supersedes one waiting on its question', async () => {
		let release: (value: boolean) => void = () => {};
		removeAsker();
		removeAsker = setPluginTrustAsker((question) => {
			questions.push(question);
			return question.folder === folder
				? new Promise((resolve) => (release = resolve))
				: Promise.resolve(true);
		});
		const first = reloadProjectPlugins(folder, { files: files(), load: dataImport });
		await vi.waitFor(() => expect(questions).toHaveLength(1));
		const second = reloadProjectPlugins('qm_12345678_next', {
			files: folderOf({ 'c.qm-maker.js': plugin('C') }),
			load: dataImport
		});
		await second;
		release(true);
		await first;
		await pluginLoadSettled();
		expect(names()).toEqual(['C']);
	});
});
