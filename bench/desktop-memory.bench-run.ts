/**
 * Memory of the desktop program at rest with the 50-map story (25.6 MB) open: the real host (under
 * Xvfb) opens the project, waits until the editor has settled, moves the view away from the
 * player's start, and reads the resident memory of the program and of its web process every 15 s
 * over two minutes with `ps`, with the frames drawn meanwhile. `QM_E2E_BINARY` runs it on another
 * build of the host. Needs `make host`.
 */
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { bigStory } from '../frontend/model/testing/big-story';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';

const run = promisify(execFile);

/** Pid, parent and resident memory (MB) of every process. */
async function processes(): Promise<{ pid: number; ppid: number; rssMb: number; command: string }[]> {
	const { stdout } = await run('ps', ['-e', '-o', 'pid=,ppid=,rss=,comm=']);
	return stdout
		.trim()
		.split('\n')
		.map((line) => line.trim().split(/\s+/))
		.map(([pid, ppid, rss, command]) => ({
			pid: Number(pid),
			ppid: Number(ppid),
			rssMb: Number(rss) / 1024,
			command
		}));
}

/** The program and every process below it (the sandbox may sit between it and its web process). */
async function family(root: number) {
	const rows = await processes();
	const found = rows.filter((row) => row.pid === root);
	const walk = (parent: number) => {
		for (const row of rows)
			if (row.ppid === parent) {
				found.push(row);
				walk(row.pid);
			}
	};
	walk(root);
	return found;
}

it.skipIf(!existsSync(hostBinary))(
	'desktop program at rest with the 50-map story: memory over two minutes',
	async () => {
		const harness = await startHarness();
		const host = await harness.start();
		try {
			const driver = host.driver;
			await waitForBridge(driver);
			const folder = 'qm_0a1b2c3d_big';
			const project = join(harness.appLocalData(), 'projects', folder);
			mkdirSync(project, { recursive: true });
			writeFileSync(join(project, 'story.json'), JSON.stringify(bigStory(), null, 2));
			await loadPage(driver, `qm://localhost/editor/${folder}/maps/map-0`);
			await waitFor(
				'the map scene',
				async () =>
					(await inPage<boolean>(
						driver,
						'return !!window.game?.scene?.getScenes(true).find((s) => s.map && s.sceneCreated);'
					)) || undefined,
				120_000
			);
			await waitFor(
				'the workspace',
				async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0]
			);
			await inPage<void>(
				driver,
				`const game = window.game;
			 const scene = game.scene.getScenes(true).find((s) => s.map && s.sceneCreated);
			 scene.cameras.main.scrollX += 3000;
			 scene.cameras.main.scrollY += 3000;
			 game.restingLoop?.request();
			 window.__drawn = 0;
			 game.events.on('postrender', () => window.__drawn++);`
			);
			// Settled: the map is built and the background work after opening is done.
			await new Promise((done) => setTimeout(done, 20_000));
			const program = host.pid();
			const samples: { program: number; web: number }[] = [];
			const sample = async () => {
				const rows = await family(program);
				const web = rows.filter((row) => row.command.startsWith('WebKitWebProces'));
				samples.push({
					program: rows.find((row) => row.pid === program)?.rssMb ?? 0,
					web: web.reduce((sum, row) => sum + row.rssMb, 0)
				});
			};
			const drawnBefore = await inPage<number>(driver, 'return window.__drawn;');
			await sample();
			for (let i = 0; i < 8; i++) {
				await new Promise((done) => setTimeout(done, 15_000));
				await sample();
			}
			const drawn = (await inPage<number>(driver, 'return window.__drawn;')) - drawnBefore;
			const mb = (values: number[]) => values.map((value) => value.toFixed(0)).join(', ');
			const first = samples[0];
			const last = samples[samples.length - 1];
			console.log(
				[
					`desktop program at rest with the 50-map story (${hostBinary}); load average ${loadavg()
						.map((n) => n.toFixed(1))
						.join(' ')}`,
					`  web process resident memory every 15 s: ${mb(samples.map((s) => s.web))} MB`,
					`  program resident memory every 15 s:     ${mb(samples.map((s) => s.program))} MB`,
					`  growth over two minutes: web process ${(last.web - first.web).toFixed(1)} MB, program ${(last.program - first.program).toFixed(1)} MB; ${drawn} frames drawn meanwhile`
				].join('\n')
			);
		} finally {
			await host.quit();
			await harness.close();
		}
	}
);
