// @vitest-environment happy-dom
/**
 * Opening and autosaving a large project through the storage facade and the desktop back-end, in
 * Node: a 50-map story of about 800,000 terrain cells (25.6 MB). Each figure is set against a
 * bare read of the same file (Node's own `readFile`) + JSON.parse + JSON.stringify in the same run,
 * since an open reads the file too.
 *
 * - open = read + parse + nesting check + migration check + repairs + store;
 * - the background work after opening (every map serialised, the file as read matched), in
 *   short tasks: its total and its longest task;
 * - autosave of a one-cell edit = stamp + serialise the changed map + patch of the file; also
 *   the longest main-thread task during it, against a bare JSON.stringify;
 * - an autosave of an edit that names no map (the whole story serialised again, in short tasks).
 *
 * Also the time from an edit in the story store to its bytes on disk for a small story, through
 * the page bridge (the unit tests' stand-in of the host, on real files).
 */
import { readFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { get, writable } from 'svelte/store';
import { it } from 'vitest';
import type { Story } from '../frontend/model/story';
import { bigStory, bigStoryCells } from '../frontend/model/testing/big-story';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

/** Runs a message loop; the function it answers stops it and answers the longest gap. */
function startProbe(): () => number {
	const channel = new MessageChannel();
	let last = performance.now();
	let longest = 0;
	let running = true;
	channel.port1.onmessage = () => {
		const now = performance.now();
		longest = Math.max(longest, now - last);
		last = now;
		if (running) channel.port2.postMessage(0);
	};
	channel.port2.postMessage(0);
	return () => {
		running = false;
		channel.port1.close();
		return Math.max(longest, performance.now() - last);
	};
}

it('workspace: open and autosave of a 50-map story against a bare read + JSON.parse + JSON.stringify', async () => {
	const { installFakeShell } = await import('$shell/fake-shell');
	const { DesktopStorageBackend } = await import('$storage/desktop-backend');
	const { createProjectStorage } = await import('$storage/project-storage');
	const { migrateStory } = await import('$model/migrations');
	const { startAutosave } = await import('$shell/workspace/autosave');
	const { loadProject } = await import('$shell/workspace/load-project');
	const { storyStore } = await import('$model/stores/story-store');
	const { storyMaps } = await import('$model/stores/story-maps');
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
		const bareStringify: number[] = [];
		const opens: number[] = [];
		const prepares: { total: number; longest: number }[] = [];
		const saves: { total: number; longest: number }[] = [];
		const wholeSaves: number[] = [];
		for (let round = 0; round < 7; round++) {
			let start = performance.now();
			const parsed = JSON.parse(await readFile(path, 'utf8'));
			const mid = performance.now();
			JSON.stringify(parsed, null, 2);
			bare.push(performance.now() - start);
			bareStringify.push(performance.now() - mid);

			const fresh = JSON.parse(bytes);
			start = performance.now();
			checkStoryNesting(fresh);
			repairStory(fresh);
			checks.push(performance.now() - start);

			start = performance.now();
			const result = await loadProject(folder, deps);
			if (!result.ok) throw new Error(result.error);
			storyStore.set(result.story);
			opens.push(performance.now() - start);

			// What the workspace does in the background once the story is shown.
			let stop = startProbe();
			start = performance.now();
			await storage.prepareStoryWrite(folder, result.story);
			prepares.push({ total: performance.now() - start, longest: stop() });

			// One autosave of a one-cell edit, as the map editor writes one: the first change of
			// the quiet window is written at once.
			const autosave = startAutosave(folder, {
				write: (target, story) => storage.writeStoryData(target, story),
				prepare: async () => {}
			});
			stop = startProbe();
			start = performance.now();
			const map = storyMaps.findMap(`map-${round}`)!;
			map.terrainLayers[0].terrainGrid[3][4] = `edit-${round}`;
			storyMaps.updateMap({ ...map });
			await autosave.flush();
			saves.push({ total: performance.now() - start, longest: stop() });

			// An edit that names no map: every map serialised again (they are unchanged, so the
			// file is still patched).
			await new Promise((done) => setTimeout(done, 1050));
			start = performance.now();
			storyStore.set(Object.assign(get(storyStore), { storyName: `Big ${round}` }));
			await autosave.flush();
			wholeSaves.push(performance.now() - start);
			await autosave.destroy();
		}
		if (!(await readFile(path, 'utf8')).includes('"edit-6"')) throw new Error('the last edit is not on disk');

		// From an edit to the bytes on disk, through the facade's queue and the bridge's byte path.
		const latencies: number[] = [];
		const small = writable({ storyName: 'small', metadata: {}, maps: [] } as unknown as Story);
		await storage.writeStoryData('qm_0a1b2c3d_small', get(small));
		const smallPath = `${fake.appLocalData}/projects/qm_0a1b2c3d_small/story.json`;
		for (let round = 0; round < 20; round++) {
			const autosave = startAutosave('qm_0a1b2c3d_small', {
				store: small,
				write: (target, story) => storage.writeStoryData(target, story),
				prepare: async () => {}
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
		const s = median(bareStringify);
		const save = median(saves.map((x) => x.total));
		const x = (value: number, to = b) => `${(value / to).toFixed(2)}x`;
		console.log(
			[
				`story.json: ${(bytes.length / 1e6).toFixed(1)} MB, ${bigStoryCells} terrain cells`,
				`load average ${loadavg()
					.map((n) => n.toFixed(1))
					.join(' ')}`,
				`read + JSON.parse + JSON.stringify: ${b.toFixed(0)} ms, JSON.stringify alone ${s.toFixed(0)} ms (medians of ${bare.length})`,
				`open (read + parse + nesting check + migration check + repairs + store): ${median(opens).toFixed(0)} ms = ${x(median(opens))}`,
				`  of which the nesting check and the repairs: ${median(checks).toFixed(0)} ms`,
				`background work after opening (in short tasks): ${median(prepares.map((p) => p.total)).toFixed(0)} ms, longest task ${median(prepares.map((p) => p.longest)).toFixed(1)} ms`,
				`autosave of a one-cell edit (stamp + serialise one map + patch): ${save.toFixed(1)} ms = ${x(save)}`,
				`longest main-thread task during it: ${median(saves.map((p) => p.longest)).toFixed(1)} ms = ${x(median(saves.map((p) => p.longest)), s)} of JSON.stringify (goal at most 0.25x)`,
				`open + autosave: ${x(median(opens) + save)} (goal at most 1.5x)`,
				`autosave of an edit that names no map: ${median(wholeSaves).toFixed(0)} ms = ${x(median(wholeSaves))}`,
				`edit to bytes on disk (small story, page bridge stand-in): median ${median(latencies).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms`
			].join('\n')
		);
	} finally {
		await fake.dispose();
	}
});
