// @vitest-environment happy-dom
/**
 * Opening and autosaving a large project through the storage facade and the desktop back-end:
 * a 50-map story of about 800,000 terrain cells. Open = read + parse + migration check + store;
 * save = stamp + serialise + write. Both are set against a bare JSON.parse + JSON.stringify of
 * the same bytes in the same run. Also the time from an edit in the story store to its bytes
 * being on disk, through the page bridge (the unit tests' stand-in of the host, on real files).
 */
import { readFile } from 'node:fs/promises';
import { get, writable } from 'svelte/store';
import { it } from 'vitest';
import { bigStory, bigStoryCells } from './big-story';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

it('workspace: open and autosave of a 50-map story against JSON.parse + JSON.stringify', async () => {
	const { installFakeShell } = await import('$shell/fake-shell');
	const { DesktopStorageBackend } = await import('$storage/desktop-backend');
	const { createProjectStorage } = await import('$storage/project-storage');
	const { migrateStory } = await import('$model/migrations');
	const { startAutosave } = await import('$shell/workspace/autosave');
	const { loadProject } = await import('$shell/workspace/load-project');
	const { storyStore } = await import('$model/stores/story-store');
	const fake = await installFakeShell();
	try {
		const backend = new DesktopStorageBackend();
		const storage = createProjectStorage(() => backend);
		const folder = 'qm_0a1b2c3d_big';
		await storage.writeStoryData(folder, bigStory());
		const path = `${fake.appLocalData}/projects/${folder}/story.json`;
		const bytes = await readFile(path, 'utf8');
		const deps = {
			read: (target: string) => storage.readStoryData(target),
			migrate: (target: string, story: unknown) => migrateStory(target, story as never),
			write: (target: string, story: unknown) => storage.writeStoryData(target, story),
			backup: (target: string, version: number) => storage.backupStoryData(target, version)
		};
		const { checkStoryNesting, repairStory } = await import('$model/story-repair');
		const checks: number[] = [];

		const bare: number[] = [];
		const opens: number[] = [];
		const saves: number[] = [];
		for (let round = 0; round < 7; round++) {
			let start = performance.now();
			JSON.stringify(JSON.parse(bytes), null, 2);
			bare.push(performance.now() - start);

			const parsed = JSON.parse(bytes);
			start = performance.now();
			checkStoryNesting(parsed);
			repairStory(parsed);
			checks.push(performance.now() - start);

			start = performance.now();
			const result = await loadProject(folder, deps);
			if (!result.ok) throw new Error(result.error);
			storyStore.set(result.story);
			opens.push(performance.now() - start);

			// One autosave: the first change is written at once.
			const store = writable(get(storyStore));
			const autosave = startAutosave(folder, {
				store,
				write: (target, story) => storage.writeStoryData(target, story)
			});
			start = performance.now();
			store.set(get(store));
			await autosave.flush();
			saves.push(performance.now() - start);
			await autosave.destroy();
		}

		// From an edit to the bytes on disk, through the facade's queue and the bridge's byte path.
		const latencies: number[] = [];
		const small = writable({ storyName: 'small', metadata: {}, maps: [] } as Record<string, unknown>);
		await storage.writeStoryData('qm_0a1b2c3d_small', get(small));
		const smallPath = `${fake.appLocalData}/projects/qm_0a1b2c3d_small/story.json`;
		for (let round = 0; round < 20; round++) {
			const autosave = startAutosave('qm_0a1b2c3d_small', {
				store: small as never,
				write: (target, story) => storage.writeStoryData(target, story)
			});
			const name = `edit ${round}`;
			const start = performance.now();
			small.update((story) => ({ ...story, storyName: name }));
			while (!(await readFile(smallPath, 'utf8')).includes(`"${name}"`))
				await new Promise((r) => setTimeout(r, 0));
			latencies.push(performance.now() - start);
			await autosave.destroy();
		}

		const b = median(bare);
		console.log(
			[
				`story.json: ${(bytes.length / 1e6).toFixed(1)} MB, ${bigStoryCells} terrain cells`,
				`JSON.parse + JSON.stringify: ${b.toFixed(0)} ms (median of ${bare.length})`,
				`open (read + parse + nesting check + migration check + repairs + store): ${median(opens).toFixed(0)} ms = ${(median(opens) / b).toFixed(2)}x`,
				`  of which the nesting check and the repairs: ${median(checks).toFixed(0)} ms`,
				`autosave (stamp + serialise + write): ${median(saves).toFixed(0)} ms = ${(median(saves) / b).toFixed(2)}x`,
				`open + autosave: ${((median(opens) + median(saves)) / b).toFixed(2)}x (goal: at most 1.5x)`,
				`edit to bytes on disk (small story, page bridge stand-in): median ${median(latencies).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms`
			].join('\n')
		);
	} finally {
		await fake.dispose();
	}
});
