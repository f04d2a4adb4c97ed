/**
 * The desktop program at rest on a big map: the real host (under Xvfb, software rendering) opens
 * a project whose map has a filled 200 x 200 layer, waits until the editor has settled, and reads
 * the CPU use of the page's web process over 10 s with `top` (and the program's own process's),
 * as opened (the view on the player's start, whose figure plays its idle animation) and with the
 * view moved away from it. `QM_E2E_BINARY` runs it on another build of the host. Needs
 * `make host`.
 */
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { it } from 'vitest';
import { hostBinary, inPage, startHarness, waitFor, waitForBridge } from '../host/e2e/harness';

const run = promisify(execFile);
const size = 200;

function story(): Record<string, unknown> {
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
			}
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

it.skipIf(!existsSync(hostBinary))('desktop program at rest on a 200 x 200 map', async () => {
	const harness = await startHarness();
	const host = await harness.start();
	try {
		const driver = host.driver;
		await waitForBridge(driver);
		const folder = 'qm_0a1b2c4d_big-map';
		const project = join(harness.appLocalData(), 'projects', folder);
		mkdirSync(project, { recursive: true });
		writeFileSync(join(project, 'story.json'), JSON.stringify(story(), null, 2));
		await driver.get(`qm://localhost/editor/${folder}/maps/big`);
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
		// Settled: the map is built and the autosave has nothing left to write.
		await new Promise((done) => setTimeout(done, 8000));
		const program = host.pid();
		const web = (await descendants(program)).filter((p) => p.command.startsWith('WebKitWebProces'));
		const pids = [program, ...web.map((p) => p.pid)];
		await inPage<void>(
			driver,
			`window.__drawn = 0; window.game.events.on('postrender', () => window.__drawn++);`
		);
		const drawn = () => inPage<number>(driver, 'return window.__drawn;');
		// As opened, the view shows the player's start, where its figure's idle animation plays.
		let before = await drawn();
		const opened = await cpuOver(pids, 10);
		const openedFrames = (await drawn()) - before;
		const shot = '/tmp/qm-desktop-idle.png';
		await run('import', ['-window', 'root', shot], { env: harness.env });
		// The view moved away from every animated figure (as the wheel would move it).
		await inPage<void>(
			driver,
			`const game = window.game;
			 const scene = game.scene.getScenes(true).find((s) => s.map);
			 scene.cameras.main.scrollX += 2000;
			 scene.cameras.main.scrollY += 2000;
			 game.restingLoop?.request();`
		);
		await new Promise((done) => setTimeout(done, 3000));
		before = await drawn();
		const away = await cpuOver(pids, 10);
		const awayFrames = (await drawn()) - before;
		const line = (label: string, cpu: Map<number, number>, frames: number) => [
			`  ${label}: ${frames} frames drawn in 10 s`,
			...web.map((p) => `    web process ${p.pid}   ${cpu.get(p.pid)?.toFixed(1) ?? '?'} % CPU over 10 s`),
			`    program ${program}       ${cpu.get(program)?.toFixed(1) ?? '?'} % CPU over 10 s`
		];
		console.log(
			[
				`desktop program at rest on a ${size} x ${size} map (${hostBinary})`,
				...line("as opened, the player's figure in view", opened, openedFrames),
				...line('the view away from it, nothing moving', away, awayFrames),
				`  (the screen as opened: ${shot})`
			].join('\n')
		);
	} finally {
		await host.quit();
		await harness.close();
	}
});
