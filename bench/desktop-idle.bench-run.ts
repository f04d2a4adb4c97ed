/**
 * The desktop program at rest: the real host (under Xvfb, software rendering) opens a project whose
 * map has a filled 200 x 200 layer, the same map beside an empty second map, and the example
 * project; each time it waits until the editor has settled and reads the CPU use of the page's web
 * process over 10 s with `top` (and the program's own process's) with the view moved away from the
 * player's start, against the same page with its game loop stopped (goal: at most 1 frame a second
 * and 1.1x the CPU). The big map alone is also measured as opened (the view on the player's start,
 * whose figure plays its idle animation; its screen is kept in a fresh temporary folder, named in
 * the output). `QM_E2E_BINARY` runs it on another build of the host.
 * Needs `make host`.
 */
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { hostBinary, inPage, loadPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';

const run = promisify(execFile);
const size = 200;

const exampleFolder = 'qm_dfh7wren_dead-friend';

function story(withSecondMap: boolean): Record<string, unknown> {
	const kinds = ['grass', 'sand', 'tileset__ts__1'];
	const grid: Record<number, Record<number, string>> = {};
	for (let x = 0; x < size; x++) {
		const column: Record<number, string> = (grid[x] = {});
		for (let y = 0; y < size; y++) column[y] = kinds[(Math.floor(x / 7) + Math.floor(y / 5)) % kinds.length];
	}
	return {
		storyName: 'Big map',
		metadata: { storyId: '0a1b2c4d', schemaVersion: 3, qmMakerVersion: '0.25.0' },
		maps: [
			{
				id: 'big',
				name: 'Big',
				tileSize: 16,
				terrainLayers: [{ id: 'ground', name: 'Ground', terrainGrid: grid }],
				mapObjects: [],
				initialActions: [],
				storyEvents: []
			},
			...(withSecondMap
				? [
						{
							id: 'second',
							name: 'Second',
							tileSize: 16,
							terrainLayers: [],
							mapObjects: [],
							initialActions: [],
							storyEvents: []
						}
					]
				: [])
		],
		player: { startingMap: 'big' }
	};
}

/** Every process below `root` (the sandbox may sit between the program and its web process). */
async function descendants(root: number): Promise<{ pid: number; command: string }[]> {
	const { stdout } = await run('ps', ['-e', '-o', 'pid=,ppid=,comm=']);
	const rows = stdout
		.trim()
		.split('\n')
		.map((line) => line.trim().split(/\s+/))
		.map(([pid, ppid, command]) => ({ pid: Number(pid), ppid: Number(ppid), command }));
	const found: { pid: number; command: string }[] = [];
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

/** CPU % of each process over `seconds`, as `top` reports it for the second sample. */
async function cpuOver(pids: number[], seconds: number): Promise<Map<number, number>> {
	const { stdout } = await run('top', ['-b', '-d', String(seconds), '-n', '2', '-p', pids.join(',')], {
		maxBuffer: 1 << 20
	});
	const last = stdout.split(/^top - /m).pop() ?? '';
	const result = new Map<number, number>();
	for (const line of last.split('\n')) {
		const fields = line.trim().split(/\s+/);
		const pid = Number(fields[0]);
		if (pids.includes(pid)) result.set(pid, Number(fields[8]));
	}
	return result;
}

const cpuText = (cpu: Map<number, number>, pid: number) => cpu.get(pid)?.toFixed(1) ?? '?';

it.skipIf(!existsSync(hostBinary))(
	'desktop program at rest: a big map alone and beside a second map, and the example project',
	async () => {
		const scratch = mkdtempSync(join(tmpdir(), 'qm-desktop-idle-'));
		const harness = await startHarness();
		const host = await harness.start();
		const lines: string[] = [];
		try {
			const driver = host.driver;
			await waitForBridge(driver);
			const program = host.pid();
			const drawn = () => inPage<number>(driver, 'return window.__drawn;');

			/** Opens `url`, waits until the editor has settled, and measures it at rest. */
			const atRest = async (label: string, url: string, opened: boolean) => {
				await loadPage(driver, url);
				await waitFor(
					'the workspace',
					async () => (await driver.findElements(By.css('[data-loaded="true"]')))[0],
					60_000
				);
				await waitFor(
					'the map canvas',
					async () => (await driver.findElements(By.css('#game canvas')))[0],
					60_000
				);
				await waitFor(
					'the map scene',
					async () =>
						(await inPage<boolean>(
							driver,
							'return !!window.game?.scene?.getScenes(true).find((s) => s.map && s.sceneCreated);'
						)) || undefined,
					60_000
				);
				// Settled: the map is built and the autosave has nothing left to write.
				await new Promise((done) => setTimeout(done, 8000));
				const web = (await descendants(program)).filter((p) => p.command.startsWith('WebKitWebProces'));
				const pids = [program, ...web.map((p) => p.pid)];
				await inPage<void>(
					driver,
					`window.__drawn = 0; window.game.events.on('postrender', () => window.__drawn++);`
				);
				const sample = async (what: string) => {
					const before = await drawn();
					const cpu = await cpuOver(pids, 10);
					const frames = (await drawn()) - before;
					lines.push(
						`    ${what}: ${frames} frames drawn in 10 s; ` +
							web.map((p) => `web process ${cpuText(cpu, p.pid)} %`).join(', ') +
							`, program ${cpuText(cpu, program)} % CPU`
					);
					return { cpu, frames };
				};
				lines.push(`  ${label}`);
				// As opened, the view shows the player's start, where its figure's idle animation plays.
				if (opened) {
					await sample("as opened, the player's figure in view");
					await run('import', ['-window', 'root', join(scratch, 'opened.png')], { env: harness.env });
				}
				// The view moved away from every animated figure (as the wheel would move it).
				await inPage<void>(
					driver,
					`const game = window.game;
				 const scene = game.scene.getScenes(true).find((s) => s.map && s.sceneCreated);
				 scene.cameras.main.scrollX += 2000;
				 scene.cameras.main.scrollY += 2000;
				 game.restingLoop?.request();`
				);
				await new Promise((done) => setTimeout(done, 3000));
				const away = await sample('the view away from it, nothing moving');
				await inPage<void>(driver, 'window.game.restingLoop?.stop();');
				await new Promise((done) => setTimeout(done, 1000));
				const stopped = await sample('the game loop stopped');
				await inPage<void>(driver, 'window.game.restingLoop?.resume();');
				const sum = (cpu: Map<number, number>) => web.reduce((total, p) => total + (cpu.get(p.pid) ?? 0), 0);
				lines.push(
					`    web process CPU at rest / loop stopped: ${(sum(away.cpu) / Math.max(sum(stopped.cpu), 0.1)).toFixed(2)} x; ${(away.frames / 10).toFixed(1)} frames a second (goal <= 1.1 x, <= 1 a second)`
				);
			};

			for (const withSecondMap of [false, true]) {
				const folder = withSecondMap ? 'qm_0a1b2c4e_big-map-two' : 'qm_0a1b2c4d_big-map';
				const project = join(harness.appLocalData(), 'projects', folder);
				mkdirSync(project, { recursive: true });
				writeFileSync(join(project, 'story.json'), JSON.stringify(story(withSecondMap), null, 2));
				await atRest(
					withSecondMap
						? `a ${size} x ${size} map beside an empty second map`
						: `a ${size} x ${size} map alone`,
					`qm://localhost/editor/${folder}/maps/big`,
					!withSecondMap
				);
			}
			// The hub puts the example project into the projects folder the first time it lists it.
			await loadPage(driver, 'qm://localhost/editor');
			await waitFor(
				'the example project card',
				async () => (await driver.findElements(By.css(`[data-folder="${exampleFolder}"]`)))[0],
				60_000
			);
			await atRest('the example project', `qm://localhost/editor/${exampleFolder}/maps/map-wake`, false);
			console.log(
				[
					`desktop program at rest (${hostBinary}); load average ${loadavg()
						.map((n) => n.toFixed(1))
						.join(' ')}`,
					...lines,
					`  (the screen as opened: ${join(scratch, 'opened.png')})`
				].join('\n')
			);
		} finally {
			await host.quit();
			await harness.close();
		}
	}
);
