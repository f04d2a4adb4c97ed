/**
 * Whether a project's plug-in modules may run. A module runs with the page's full rights (the
 * shell's file operations, the network), so a project received from someone else must not run
 * code the user never agreed to. Before a module runs for the first time, and again whenever its
 * content changes, the user is asked once per project; the answer is remembered in the browser's
 * own storage under the project id and the SHA-256 of each module's source. It is never written
 * into the project folder, which whoever sent the project controls.
 */

/** A module the loader has read and is about to run. */
export interface PluginModuleSource {
	name: string;
	source: string;
	hash: string;
}

export type TrustDecision = 'trusted' | 'declined';

/** What the prompt is asked: the project and the files (new or changed) that need an answer. */
export interface PluginTrustQuestion {
	folder: string;
	files: string[];
	/** Files among them whose loading did not finish the last time (the editor may have hung). */
	unfinished?: string[];
}

/** Answers true ("Trust and load"), false ("Don't load") or null (closed unanswered: not now). */
export type PluginTrustAsker = (question: PluginTrustQuestion) => Promise<boolean | null>;

const keyPrefix = 'qm-plugin-trust-';

export function pluginTrustKey(projectId: string): string {
	return keyPrefix + projectId;
}

/** Lower-case hexadecimal SHA-256 of the source's UTF-8 bytes. */
export async function pluginSourceHash(source: string): Promise<string> {
	const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(source));
	return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** The remembered answers of a project, by module hash. Unreadable records count as none. */
export function readTrustRecord(projectId: string): Record<string, TrustDecision> {
	try {
		const raw = localStorage.getItem(pluginTrustKey(projectId));
		if (!raw) return {};
		const parsed: unknown = JSON.parse(raw);
		if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
		const record: Record<string, TrustDecision> = {};
		for (const [hash, decision] of Object.entries(parsed)) {
			if (decision === 'trusted' || decision === 'declined') record[hash] = decision;
		}
		return record;
	} catch (error) {
		console.warn('[plugins] Could not read the remembered plugin answers', error);
		return {};
	}
}

/**
 * Remembers `decision` for `hashes`. Given the hashes of every module now in the project
 * (`present`), answers about modules no longer there are dropped, so the record stays as small as
 * the plugins folder.
 */
export function rememberTrust(
	projectId: string,
	hashes: readonly string[],
	decision: TrustDecision,
	present?: readonly string[]
): void {
	const kept = present ? new Set([...present, ...hashes]) : null;
	const record: Record<string, TrustDecision> = {};
	for (const [hash, earlier] of Object.entries(readTrustRecord(projectId))) {
		if (!kept || kept.has(hash)) record[hash] = earlier;
	}
	for (const hash of hashes) record[hash] = decision;
	try {
		localStorage.setItem(pluginTrustKey(projectId), JSON.stringify(record));
	} catch (error) {
		console.warn('[plugins] Could not remember the plugin answer', error);
	}
}

const loadingKeyPrefix = 'qm-plugin-loading-';

/** Where the hash of the module being loaded now is kept until its loading has finished. */
export function pluginLoadingKey(projectId: string): string {
	return loadingKeyPrefix + projectId;
}

/**
 * Notes the module whose loading starts now (a hash), or that none is loading (null). A module
 * that never finishes loading (a loop at its top level hangs the page) stays noted, and the next
 * open of the project asks about it again before anything runs.
 */
export function notePluginLoading(projectId: string, hash: string | null): void {
	try {
		if (hash === null) localStorage.removeItem(pluginLoadingKey(projectId));
		else localStorage.setItem(pluginLoadingKey(projectId), hash);
	} catch (error) {
		console.warn('[plugins] Could not note the plugin being loaded', error);
	}
}

/** The hash of the module whose loading did not finish the last time, or null. */
export function unfinishedPluginLoad(projectId: string): string | null {
	try {
		return localStorage.getItem(pluginLoadingKey(projectId));
	} catch {
		return null;
	}
}

let asker: PluginTrustAsker | null = null;

/**
 * The prompt registers itself while it is mounted (the project workspace mounts it). Without one
 * nobody can be asked, so modules that need an answer are not loaded.
 */
export function setPluginTrustAsker(next: PluginTrustAsker): () => void {
	asker = next;
	return () => {
		if (asker === next) asker = null;
	};
}

export interface TrustOutcome {
	/** Names of the modules that may run, in the order given. */
	allowed: string[];
	/** Names of the modules that stay unloaded because the user has not trusted them. */
	withheld: string[];
}

/**
 * Sorts a project's modules into those that may run and those that may not. Modules already
 * answered follow the remembered answer; `askDeclined` (the user pressed "Reload") asks again about
 * declined ones, and a trusted module whose loading did not finish the last time is asked about
 * again. The rest are put to the user in one question; no modules, no question.
 */
export async function decidePluginTrust(
	folder: string,
	projectId: string,
	modules: readonly PluginModuleSource[],
	options: { askDeclined?: boolean } = {}
): Promise<TrustOutcome> {
	const record = readTrustRecord(projectId);
	const unfinished = unfinishedPluginLoad(projectId);
	if (unfinished !== null && !modules.some((module) => module.hash === unfinished))
		notePluginLoading(projectId, null);
	const open = modules.filter((module) => {
		const decision = record[module.hash];
		return (
			decision === undefined ||
			(decision === 'declined' && options.askDeclined === true) ||
			(decision === 'trusted' && module.hash === unfinished)
		);
	});
	let answer: boolean | null = null;
	if (open.length > 0) {
		if (asker) {
			try {
				const hung = open.filter((module) => module.hash === unfinished).map((module) => module.name);
				answer = await asker({
					folder,
					files: open.map((module) => module.name),
					...(hung.length > 0 ? { unfinished: hung } : {})
				});
			} catch (error) {
				console.error('[plugins] The trust prompt failed', error);
				answer = null;
			}
		} else {
			console.warn('[plugins] Nobody to ask whether to trust the project plugins; none of them load.');
		}
		if (answer !== null) {
			rememberTrust(
				projectId,
				open.map((module) => module.hash),
				answer ? 'trusted' : 'declined',
				modules.map((module) => module.hash)
			);
		}
	}
	const openNames = new Set(open.map((module) => module.name));
	const allowed: string[] = [];
	const withheld: string[] = [];
	for (const module of modules) {
		const trusted = openNames.has(module.name) ? answer === true : record[module.hash] === 'trusted';
		(trusted ? allowed : withheld).push(module.name);
	}
	return { allowed, withheld };
}
