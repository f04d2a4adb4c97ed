// The updater in the real host: a loopback HTTPS update service with a certificate only this
// run trusts, packages signed by minisign, and the program run from inside the installation
// folder it updates, as an installed program runs.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
	chmodSync,
	copyFileSync,
	existsSync,
	mkdirSync,
	readFileSync,
	readdirSync,
	readlinkSync,
	statSync,
	writeFileSync
} from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inPage, startHarness, waitFor, waitForBridge, type Harness, type HostSession } from './harness';

const platform = `linux-${process.arch === 'x64' ? 'x86_64' : process.arch === 'arm64' ? 'aarch64' : process.arch}`;

let harness: Harness;
let server: ChildProcess;
let root: string;
let port = 0;
let program: Buffer;

const service = () => join(root, 'service');
const installDir = () => join(root, 'apps', 'qm-maker');
const installedProgram = () => join(installDir(), 'qm-maker');
/** The program's own cache folder for downloaded packages. */
const downloads = () => join(harness.folders.cache, 'com.qm-maker.app', 'updates');
const lockPath = () => join(harness.folders.runtime, 'com.qm-maker.app-sim');

/** Every file below `dir` with a digest of its content (folders end in "/"), sorted. */
function treeOf(dir: string, prefix = ''): string[] {
	const lines: string[] = [];
	for (const name of readdirSync(dir)) {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) lines.push(`${prefix}${name}/`, ...treeOf(path, `${prefix}${name}/`));
		else lines.push(`${prefix}${name} = ${createHash('sha256').update(readFileSync(path)).digest('hex')}`);
	}
	return lines.sort();
}

/**
 * Makes a package of `files` and publishes it as 0.26.0, signed over `signedFiles` (default the
 * same) and served from `/<kind>/` ("files", or "slow" at two bytes a second).
 */
function publish(
	files: Record<string, string | Buffer>,
	options: { signedFiles?: Record<string, string | Buffer>; kind?: 'files' | 'slow' } = {}
): number {
	const pack = (name: string, content: Record<string, string | Buffer>) => {
		const tree = join(root, `tree-${name}`);
		for (const [file, data] of Object.entries(content)) {
			mkdirSync(join(tree, file, '..'), { recursive: true });
			writeFileSync(join(tree, file), data);
			if (file === 'qm-maker') chmodSync(join(tree, file), 0o755);
		}
		const archive = join(root, `${name}.tar.gz`);
		execFileSync('tar', ['-C', tree, '-czf', archive, '.']);
		return archive;
	};
	const stamp = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
	const served = pack(`served-${stamp}`, files);
	const signed = options.signedFiles ? pack(`signed-${stamp}`, options.signedFiles) : served;
	writeFileSync(join(service(), 'files', 'package.tar.gz'), readFileSync(served));
	const signature = join(root, 'package.minisig');
	execFileSync('minisign', [
		'-S',
		'-s',
		join(root, 'update.sec'),
		'-m',
		signed,
		'-x',
		signature,
		'-t',
		'qm-maker 0.26.0'
	]);
	writeFileSync(
		join(service(), 'manifest.json'),
		JSON.stringify({
			version: '0.26.0',
			notes: 'Better maps.',
			packages: {
				[platform]: {
					url: `https://127.0.0.1:${port}/${options.kind ?? 'files'}/package.tar.gz`,
					signature: readFileSync(signature).toString('base64')
				}
			}
		})
	);
	return statSync(served).size;
}

/** The installation as the update leaves it when it fails: the running program and its files. */
const oldTree = () => ({
	'.qm-maker-install-tree': '',
	'qm-maker': program,
	'share/old.txt': 'old data'
});
/** The new version: the same program with a mark of its own appended (an ELF file runs on). */
const newProgram = () => Buffer.concat([program, Buffer.from('\nqm-maker 0.26.0 test build\n')]);
const newTree = () => ({
	'.qm-maker-install-tree': '',
	'qm-maker': newProgram(),
	'share/new.txt': 'new data'
});

beforeAll(async () => {
	harness = await startHarness({ binary: 'build/host/qm-maker-updater-test' });
	root = join(harness.folders.root, 'updates');
	program = readFileSync('build/host/qm-maker-updater-test');
	mkdirSync(join(service(), 'files'), { recursive: true });
	for (const [file, data] of Object.entries(oldTree())) {
		mkdirSync(join(installDir(), file, '..'), { recursive: true });
		writeFileSync(join(installDir(), file), data);
	}
	copyFileSync('build/host/qm-maker-updater-test', installedProgram());
	chmodSync(installedProgram(), 0o755);
	execFileSync(
		'openssl',
		[
			'req',
			'-x509',
			'-newkey',
			'ec',
			'-pkeyopt',
			'ec_paramgen_curve:prime256v1',
			'-nodes',
			'-days',
			'1',
			'-subj',
			'/CN=127.0.0.1',
			'-addext',
			'subjectAltName=IP:127.0.0.1',
			'-keyout',
			join(service(), 'key.pem'),
			'-out',
			join(service(), 'cert.pem')
		],
		{ stdio: 'ignore' }
	);
	execFileSync('minisign', ['-G', '-W', '-p', join(root, 'update.pub'), '-s', join(root, 'update.sec')]);
	server = spawn('node', ['host/shell/testdata/update_server.mjs', service()], {
		stdio: ['ignore', 'pipe', 'inherit']
	});
	port = await new Promise<number>((done) =>
		server.stdout!.once('data', (data: Buffer) => done(Number(String(data).trim())))
	);
	Object.assign(harness.env, {
		QM_TEST_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/api/qm-maker/updater`,
		QM_TEST_UPDATER_PUBKEY: readFileSync(join(root, 'update.pub')).toString('base64'),
		QM_TEST_UPDATER_CA_FILE: join(service(), 'cert.pem')
	});
});

afterAll(async () => {
	server?.kill();
	await harness?.close();
});

/** Starts the installed program and waits for the start-up check's "Update Available" modal. */
async function startWithUpdate(): Promise<HostSession> {
	const host = await harness.start([], { binary: installedProgram() });
	await waitForBridge(host.driver);
	await waitFor('the update modal', async () =>
		(await modalText(host)).includes('A new version of QM Maker is ready to be installed.') ? true : undefined
	);
	return host;
}

const modalText = (host: HostSession) =>
	inPage<string>(
		host.driver,
		`return document.querySelector('dialog[aria-label="Update Available"][open]')?.textContent ?? ''`
	);

const installButton = (host: HostSession) =>
	host.driver.findElement(By.xpath(`//dialog[@open]//button[contains(., 'Install now')]`));

const requested = (path: string) => () =>
	readFileSync(join(service(), 'requests.log'), 'utf8').includes(path) ? true : undefined;

/** The process ids of the programs holding `path` open (the single-instance lock). */
function holdersOf(path: string): number[] {
	const pids: number[] = [];
	for (const entry of readdirSync('/proc')) {
		if (!/^\d+$/.test(entry)) continue;
		try {
			for (const fd of readdirSync(`/proc/${entry}/fd`))
				if (readlinkSync(`/proc/${entry}/fd/${fd}`) === path) {
					pids.push(Number(entry));
					break;
				}
		} catch {
			// the process ended or is not ours
		}
	}
	return pids;
}

describe('updater', () => {
	it('refuses a tampered package, says why in the modal, and leaves the installation unchanged', async () => {
		publish({ ...newTree(), 'share/new.txt': 'tampered' }, { signedFiles: newTree() });
		const before = treeOf(installDir());
		const host = await startWithUpdate();
		try {
			await installButton(host).click();
			// The install fails once the package has been fetched: the modal says why in one line,
			// its buttons are enabled again, and the program runs on.
			await waitFor('the package request', requested('/files/package.tar.gz'));
			const reason = await waitFor('the reason', async () => {
				const text = await inPage<string>(
					host.driver,
					`return document.querySelector('dialog[open] [data-testid="update-error"]')?.textContent ?? '';`
				);
				return text.trim() || undefined;
			});
			expect(reason).toBe(
				"The update was not installed: update download failed: the package's signature does not match"
			);
			expect(await installButton(host).isEnabled()).toBe(true);
			expect(host.exitCode()).toBeUndefined();
			expect(treeOf(installDir())).toEqual(before);
			expect(readdirSync(join(root, 'apps'))).toEqual(['qm-maker']);
			expect(readdirSync(downloads())).toEqual([]);
		} finally {
			await host.quit();
		}
	});

	it('a download from a slow server can be cancelled, and closing the window during one ends the program at once', async () => {
		publish(newTree(), { kind: 'slow' });
		const before = treeOf(installDir());
		const host = await startWithUpdate();
		// The server has answered: the modal shows the bar with the package's size.
		const downloading = () =>
			waitFor('the download to start', async () =>
				/Downloading update[\s\S]*0\.0 MB \/ [\d.]+ MB/.test(await modalText(host)) ? true : undefined
			);
		try {
			await installButton(host).click();
			await downloading();
			expect(requested('/slow/package.tar.gz')()).toBe(true);
			await host.driver.findElement(By.xpath(`//dialog[@open]//button[contains(., 'Cancel')]`)).click();
			await waitFor('the cancellation', async () =>
				(await modalText(host)).includes('The update was cancelled.') ? true : undefined
			);
			expect(await installButton(host).isEnabled()).toBe(true);
			expect(readdirSync(downloads())).toEqual([]);

			await installButton(host).click();
			await downloading();
			await host.driver.close();
			// At two bytes a second the package would take days; the program ends without it.
			expect(await waitFor('the program to end', host.exitCode, 3_000)).toBe(0);
			host.stopDriver();
			expect(treeOf(installDir())).toEqual(before);
			expect(readdirSync(downloads())).toEqual([]);
		} finally {
			await host.quit();
		}
	});

	it('installs a good package and restarts into the new program, which holds the lock', async () => {
		const size = publish(newTree());
		const host = await startWithUpdate();
		let next: number | undefined;
		try {
			// The download alone, watched through the page's event path.
			const events = await inPage<{ event: string; data: Record<string, number> }[]>(
				host.driver,
				`const events = [];
				 const stop = await window.__QM_SHELL__.listen('updater-download', (payload) => events.push(payload));
				 await window.__QM_SHELL__.invoke('plugin:updater|download');
				 await new Promise((r) => setTimeout(r, 200));
				 stop();
				 return events;`
			);
			expect(events[0]).toEqual({ event: 'Started', data: { contentLength: size } });
			const progress = events.slice(1, -1);
			expect(progress.length).toBeGreaterThan(0);
			expect(progress.every((event) => event.event === 'Progress')).toBe(true);
			expect(progress.reduce((sum, event) => sum + event.data.chunkLength, 0)).toBe(size);
			expect(events.at(-1)?.event).toBe('Finished');

			// Then as the user does it: "Install now" downloads, verifies, installs and restarts.
			const old = host.pid();
			await installButton(host).click();
			expect(await waitFor('the restart', host.exitCode, 30_000)).toBe(0);
			host.stopDriver();
			const digest = (data: string | Buffer) => createHash('sha256').update(data).digest('hex');
			expect(treeOf(installDir())).toEqual([
				`.qm-maker-install-tree = ${digest('')}`,
				`qm-maker = ${digest(newProgram())}`,
				'share/',
				`share/new.txt = ${digest('new data')}`
			]);
			expect(readdirSync(join(root, 'apps'))).toEqual(['qm-maker']);
			expect(existsSync(join(installDir(), 'share', 'old.txt'))).toBe(false);
			expect(readdirSync(downloads())).toEqual([]);
			// The new program runs from the installation folder (not the replaced file) and holds
			// the single-instance lock: a later launch hands over to it.
			[next] = await waitFor('the restarted program', () => {
				const holders = holdersOf(lockPath()).filter((pid) => pid !== old);
				return holders.length ? holders : undefined;
			});
			expect(readlinkSync(`/proc/${next}/exe`)).toBe(installedProgram());
			expect(readFileSync(`/proc/${next}/exe`).subarray(-40).toString()).toContain(
				'qm-maker 0.26.0 test build'
			);
			expect(holdersOf(lockPath())).toEqual([next]);
		} finally {
			if (next) process.kill(next, 'SIGTERM');
			else await host.quit();
		}
	});
});
