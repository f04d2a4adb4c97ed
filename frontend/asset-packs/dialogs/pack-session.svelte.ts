/**
 * What both pack dialogs do for their browser: hold the one read pack and the keys of entries
 * added from it, add one entry or all shown entries into the project, restart the running game
 * once the adds have ended, and tell the user.
 */
import { SvelteSet } from 'svelte/reactivity';
import { toastStore } from '$shell/toasts/toast-store.svelte';
import { entryKey, keysAddedByAll } from '../browser/pack-browser';
import type { PackEntry, ParsedAssetPack } from '../pack-format';
import { addAllPackAssets, addPackAsset, type AddAllResult } from '../pack-import';
import { releaseParsedAssetPack } from '../pack-reader';
import { packWarningsMessage } from '../pack-record-limits';
import { packRestarts, type PackRestarts } from './pack-restart';

export const packSessionMessages = {
	noPack: 'No pack loaded',
	noProject: 'No project is open.',
	imported: (name: string) => `Imported ${name}`,
	importedAll: (added: number) => `Imported ${added} assets.`
} as const;

export class PackSession {
	/** The read pack, or null. */
	pack = $state.raw<ParsedAssetPack | null>(null);
	/** Keys "<category>:<id>" of entries added from this pack. */
	readonly added = new SvelteSet<string>();

	constructor(
		private readonly folder: () => string,
		private readonly restarts: PackRestarts = packRestarts,
		private readonly toast: (message: string) => void = (message) => toastStore.add({ message })
	) {}

	/**
	 * Shows a newly read pack (the one before is released) with nothing added, and tells what the
	 * reader left out of it.
	 */
	load(pack: ParsedAssetPack): void {
		this.drop();
		this.pack = pack;
		const warnings = pack.warnings ?? [];
		for (const warning of warnings) console.warn('[asset-packs]', warning);
		if (warnings.length > 0) this.toast(packWarningsMessage(warnings));
	}

	/** Releases the pack's object URLs and forgets it and its added list. */
	drop(): void {
		if (this.pack) releaseParsedAssetPack(this.pack);
		this.pack = null;
		this.added.clear();
	}

	private mark(pack: ParsedAssetPack, keys: readonly string[]): void {
		if (this.pack !== pack || keys.length === 0) return;
		for (const key of keys) this.added.add(key);
	}

	private projectFolder(): string {
		const folder = this.folder();
		if (!folder) throw new Error(packSessionMessages.noProject);
		return folder;
	}

	/** Adds one entry; fails with the entry's error (the browser tells the user). */
	async addOne(entry: PackEntry): Promise<void> {
		const pack = this.pack;
		if (!pack) throw new Error(packSessionMessages.noPack);
		const folder = this.projectFolder();
		await this.restarts.track(addPackAsset(entry, pack, folder), () => true);
		this.mark(pack, [entryKey(entry)]);
		this.toast(packSessionMessages.imported(entry.name));
	}

	/** Adds the entries; the result lists the failed ones, which stay offered. */
	async addAll(entries: readonly PackEntry[]): Promise<AddAllResult> {
		const pack = this.pack;
		if (!pack) return { added: 0, errors: [packSessionMessages.noPack] };
		const folder = this.projectFolder();
		const result = await this.restarts.track(
			addAllPackAssets(entries, pack, folder),
			(done) => done.added > 0
		);
		this.mark(pack, keysAddedByAll(entries, result.errors));
		if (result.errors.length === 0) this.toast(packSessionMessages.importedAll(result.added));
		return result;
	}
}
