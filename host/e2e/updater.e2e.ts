// The updater in the real host: a loopback HTTPS update service with a certificate only this
// run trusts, a package signed by minisign, and a temporary installation folder.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import {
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

const service = () => join(root, 'service');
const installDir = () => join(root, 'apps', 'qm-maker');

/** Every file below `dir` with its text (folders end in "/"), sorted. */
function treeOf(dir: string, prefix = ''): string[] {
	const lines: string[] = [];
	for (const name of readdirSync(dir)) {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) lines.push(`${prefix}${name}/`, ...treeOf(path, `${prefix}${name}/`));
		else lines.push(`${prefix}${name} = ${readFileSync(path, 'utf8')}`);
	}
	return lines.sort();
}

/** Makes a package of `files` and publishes it as 0.26.0, signed over `signedFiles` (default the same). */
function publish(files: Record<string, string>, signedFiles = files): number {
	const pack = (name: string, content: Record<string, string>) => {
		const tree = join(root, `tree-${name}`);
		for (const [file, text] of Object.entries(content)) {
			mkdirSync(join(tree, file, '..'), { recursive: true });
			writeFileSync(join(tree, file), text);
		}
		const archive = join(root, `${name}.tar.xz`);
		execFileSync('tar', ['-C', tree, '-cJf', archive, '.']);
		return archive;
	};
	const served = pack(`served-${Date.now()}`, files);
	const signed = signedFiles === files ? served : pack(`signed-${Date.now()}`, signedFiles);
	writeFileSync(join(service(), 'files', 'package.tar.xz'), readFileSync(served));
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
					url: `https://127.0.0.1:${port}/files/package.tar.xz`,
					signature: readFileSync(signature).toString('base64')
				}
			}
		})
	);
	return statSync(served).size;
}

const newTree = { '.qm-maker-install-tree': '', 'qm-maker': 'program 0.26.0', 'share/new.txt': 'new data' };

beforeAll(async () => {
	harness = await startHarness({ binary: 'build/host/qm-maker-updater-test' });
	root = join(harness.folders.root, 'updates');
	mkdirSync(join(service(), 'files'), { recursive: true });
	mkdirSync(join(installDir(), 'share'), { recursive: true });
	writeFileSync(join(installDir(), '.qm-maker-install-tree'), '');
	writeFileSync(join(installDir(), 'qm-maker'), 'program 0.25.0');
	writeFileSync(join(installDir(), 'share', 'old.txt'), 'old data');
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
		QM_TEST_UPDATER_CA_FILE: join(service(), 'cert.pem'),
		QM_TEST_UPDATER_INSTALL_DIR: installDir(),
		QM_TEST_UPDATER_DOWNLOAD_DIR: join(root, 'downloads')
	});
});

afterAll(async () => {
	server?.kill();
	await harness?.close();
});

/** Starts the host and waits for the start-up check's "Update Available" modal. */
async function startWithUpdate(): Promise<HostSession> {
	const host = await harness.start();
	await waitForBridge(host.driver);
	await waitFor('the update modal', async () =>
		(
			await inPage<string>(
				host.driver,
				`return document.querySelector('dialog[aria-label="Update Available"][open]')?.textContent ?? ''`
			)
		).includes('A new version of QM Maker is ready to be installed.')
			? true
			: undefined
	);
	return host;
}

const installButton = (host: HostSession) =>
	host.driver.findElement(By.xpath(`//dialog[@open]//button[contains(., 'Install now')]`));

describe('updater', () => {
	it('refuses a tampered package and leaves the installation unchanged', async () => {
		publish({ ...newTree, 'qm-maker': 'program 0.26.0, tampered' }, newTree);
		const before = treeOf(installDir());
		const host = await startWithUpdate();
		try {
			await installButton(host).click();
			// The install fails once the package has been fetched: the modal stays, its buttons enabled
			// again, and the program runs on.
			await waitFor('the package request', () =>
				readFileSync(join(service(), 'requests.log'), 'utf8').includes('/files/package.tar.xz')
					? true
					: undefined
			);
			await waitFor('the install to end', async () =>
				(await installButton(host).isEnabled()) ? true : undefined
			);
			await new Promise((r) => setTimeout(r, 500));
			expect(await installButton(host).isEnabled()).toBe(true);
			expect(host.exitCode()).toBeUndefined();
			expect(treeOf(installDir())).toEqual(before);
			expect(readdirSync(join(root, 'apps'))).toEqual(['qm-maker']);
			expect(readdirSync(join(root, 'downloads'))).toEqual([]);
		} finally {
			await host.quit();
		}
	});

	it('reports the download, installs a good package and asks the page to restart', async () => {
		const size = publish(newTree);
		const host = await startWithUpdate();
		const lock = join(harness.folders.runtime, 'com.qm-maker.app-sim');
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
			expect(treeOf(installDir())).toEqual([
				'.qm-maker-install-tree = ',
				'qm-maker = program 0.26.0',
				'share/',
				'share/new.txt = new data'
			]);
			expect(readdirSync(join(root, 'apps'))).toEqual(['qm-maker']);
			expect(existsSync(join(installDir(), 'share', 'old.txt'))).toBe(false);
			expect(readdirSync(join(root, 'downloads'))).toEqual([]);
			[next] = await waitFor('the restarted program', () => {
				const holders = holdersOf(lock).filter((pid) => pid !== old);
				return holders.length ? holders : undefined;
			});
		} finally {
			if (next) process.kill(next, 'SIGTERM');
			else await host.quit();
		}
	});
});

/** Processes holding `path` open (the single-instance lock). */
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
