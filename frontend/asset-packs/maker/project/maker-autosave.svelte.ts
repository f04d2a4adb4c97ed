/**
 * Saving the pack being made: every change of the project, at any depth, restarts a 450 ms timer;
 * when it runs out the project is written. Leaving the maker (or the page being hidden) writes a
 * change that is still waiting at once, so nothing typed just before leaving is lost.
 */
import type { AssetPackManifest } from '../../pack-format';
import type { MakerProjectState } from './maker-project.svelte';

export const makerAutosaveDelayMs = 450;

export interface MakerAutosave {
	/** Whether a change waits for its write (its timer runs, or its write has not ended). */
	pending(): boolean;
	/** Writes a waiting change now; resolves when every write started so far has ended. */
	flush(): Promise<void>;
	/** Stops watching; a waiting change is written first. */
	stop(): Promise<void>;
}

/**
 * Watches the project of `state` (from the current value on: loading it is no change) and saves
 * its manifest with `save`. Writes never overlap, so the file always ends with the newest project.
 */
export function startMakerAutosave(
	state: MakerProjectState,
	save: (manifest: AssetPackManifest) => Promise<void>,
	delayMs = makerAutosaveDelayMs
): MakerAutosave {
	let timer: ReturnType<typeof setTimeout> | null = null;
	let writing: Promise<void> = Promise.resolve();
	let stopped = false;
	let unwritten = 0;

	const write = () => {
		timer = null;
		if (!state.ready) return writing;
		const manifest = state.toManifest();
		unwritten++;
		writing = writing.then(() =>
			save(manifest)
				.catch((error: unknown) => {
					console.error('Failed saving OPFS pack manifest:', error);
				})
				.finally(() => {
					unwritten--;
				})
		);
		return writing;
	};

	let seen: string | null = null;
	const untrack = $effect.root(() => {
		$effect(() => {
			// Reading the whole project makes every field, at any depth, a dependency.
			const text = JSON.stringify(state.project);
			if (seen === null || stopped) {
				seen = text;
				return;
			}
			if (text === seen) return;
			seen = text;
			if (timer !== null) clearTimeout(timer);
			timer = setTimeout(write, delayMs);
		});
	});

	const flush = async () => {
		if (timer !== null) {
			clearTimeout(timer);
			await write();
		}
		await writing;
	};

	return {
		pending: () => timer !== null || unwritten > 0,
		flush,
		async stop() {
			stopped = true;
			untrack();
			await flush();
		}
	};
}
