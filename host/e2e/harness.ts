import { spawn, execFile, type ChildProcess } from 'node:child_process';
import {
	chmodSync,
	mkdirSync,
	mkdtempSync,
	readFileSync,
	readdirSync,
	existsSync,
	writeFileSync
} from 'node:fs';
import { rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { Capabilities, WebDriver, type WebElement } from 'selenium-webdriver';
import * as http from 'selenium-webdriver/http';

/** The host program under test; QM_E2E_BINARY picks another one (for example the test host). */
export const hostBinary = resolve(process.env.QM_E2E_BINARY ?? 'build/host/qm-maker');
/** The screen is larger than the window, so that centring shows. */
export const screen = { width: 1600, height: 1000 };

const run = promisify(execFile);

/** Temporary HOME and XDG folders: no test reads or writes the user's own. */
export interface Folders {
	root: string;
	home: string;
	data: string;
	config: string;
	cache: string;
	runtime: string;
}

function makeFolders(dataInsideHome = false): Folders {
	const root = mkdtempSync(join(tmpdir(), 'qm-host-e2e-'));
	const folders = {
		root,
		home: join(root, 'home'),
		data: dataInsideHome ? join(root, 'home', '.local', 'share') : join(root, 'data'),
		config: join(root, 'config'),
		cache: join(root, 'cache'),
		runtime: join(root, 'runtime')
	};
	for (const dir of [folders.home, folders.data, folders.config, folders.cache, folders.runtime])
		mkdirSync(dir, { recursive: true, mode: 0o700 });
	return folders;
}

async function freePort(): Promise<number> {
	return new Promise((done, fail) => {
		const server = createServer();
		server.once('error', fail);
		server.listen(0, '127.0.0.1', () => {
			const address = server.address();
			server.close(() => done(typeof address === 'object' && address ? address.port : 0));
		});
	});
}

async function startXvfb(): Promise<{ process: ChildProcess; display: string }> {
	// -displayfd picks a free display number and writes it to fd 3 once the server is ready.
	const xvfb = spawn(
		'Xvfb',
		['-displayfd', '3', '-screen', '0', `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp'],
		{ stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }
	);
	const display = await new Promise<string>((done, fail) => {
		let text = '';
		xvfb.stdio[3]!.on('data', (data: Buffer) => {
			text += data.toString();
			if (text.includes('\n')) done(':' + text.trim());
		});
		xvfb.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)));
	});
	return { process: xvfb, display };
}

async function waitFor<T>(
	what: string,
	probe: () => Promise<T | undefined> | T | undefined,
	ms = 15_000
): Promise<T> {
	const end = Date.now() + ms;
	let failure: unknown;
	for (;;) {
		try {
			const value = await probe();
			if (value !== undefined) return value;
			failure = undefined;
		} catch (error) {
			// not yet; the last error is named if it never comes
			failure = error;
		}
		if (Date.now() > end)
			throw new Error(
				`timed out waiting for ${what}` + (failure === undefined ? '' : ` (last try: ${String(failure)})`)
			);
		await new Promise((r) => setTimeout(r, 50));
	}
}

/** How long a WebDriver command may go unanswered: starting the program, and any other command. */
const commandLimitMs = { newSession: 120_000, other: 45_000 };

/**
 * Sends the session's commands to its driver, and fails a command the driver has not answered
 * within its limit with an error naming the command and ending with the driver's last output, so
 * a program that stops answering fails the test at the step it hung on, not at the test's own
 * time limit with no step named.
 */
class AnsweringExecutor extends http.Executor {
	constructor(
		url: string,
		private readonly driverLog: string[]
	) {
		super(new http.HttpClient(url));
	}

	override execute(command: { getName(): string }): Promise<unknown> {
		const name = command.getName();
		const limit = name === 'newSession' ? commandLimitMs.newSession : commandLimitMs.other;
		let timer: ReturnType<typeof setTimeout> | undefined;
		const unanswered = new Promise<never>((_, fail) => {
			timer = setTimeout(() => {
				const output = this.driverLog.join('').trim().split('\n').slice(-5).join('\n');
				fail(
					new Error(
						`WebDriver command "${name}" got no answer in ${limit / 1000} s${output ? `; the driver said:\n${output}` : ''}`
					)
				);
			}, limit);
		});
		return Promise.race([Promise.resolve(super.execute(command)), unanswered]).finally(() =>
			clearTimeout(timer)
		);
	}
}

/** One host program started by the driver; its exit code is recorded by a small wrapper. */
export interface HostSession {
	driver: WebDriver;
	/** The exit code once the program has ended. */
	exitCode(): number | undefined;
	/** What the program wrote to standard error so far. */
	stderr(): string;
	/** The program's process id. */
	pid(): number;
	/** Ends the session and the program, and stops the session's driver. */
	quit(): Promise<void>;
	/** Stops the session's driver only (after the program was killed or restarted). */
	stopDriver(): void;
}

export interface Harness {
	folders: Folders;
	display: string;
	env: NodeJS.ProcessEnv;
	/** Starts the program (`options.binary`, else the harness's) with "--automation" followed by `args`. */
	start(args?: string[], options?: { binary?: string }): Promise<HostSession>;
	/** The application-local-data folder the host made: the one XDG data folder with web data. */
	appLocalData(): string;
	/** The X window named `title`: size and position. */
	xWindow(title: string): Promise<{ width: number; height: number; x: number; y: number }>;
	close(): Promise<void>;
}

/**
 * `binary` picks the host program for this harness (default `hostBinary`); `dataInsideHome` puts
 * the XDG data folder at "$HOME/.local/share", as on a usual desktop (the projects folder is then
 * inside the home folder, where the file manager may be asked to show it).
 */
export async function startHarness(
	options: { binary?: string; dataInsideHome?: boolean } = {}
): Promise<Harness> {
	const binary = options.binary ? resolve(options.binary) : hostBinary;
	const folders = makeFolders(options.dataInsideHome);
	const xvfb = await startXvfb();
	const env: NodeJS.ProcessEnv = {
		PATH: process.env.PATH,
		LANG: 'C.UTF-8',
		DISPLAY: xvfb.display,
		HOME: folders.home,
		XDG_DATA_HOME: folders.data,
		XDG_CONFIG_HOME: folders.config,
		XDG_CACHE_HOME: folders.cache,
		XDG_RUNTIME_DIR: folders.runtime,
		// No session bus here: keep GSettings in memory and the accessibility bridge off, which
		// only silences warnings about the missing bus.
		GSETTINGS_BACKEND: 'memory',
		NO_AT_BRIDGE: '1',
		GTK_USE_PORTAL: '0',
		// A web process outlives its program by a while and may still be filling Mesa's shader
		// cache when the test folders are removed; the tests gain nothing from that cache.
		MESA_SHADER_CACHE_DISABLE: 'true'
	};
	if (process.env.QM_TEST_FRONTEND_DIR) env.QM_TEST_FRONTEND_DIR = process.env.QM_TEST_FRONTEND_DIR;
	// A sanitized build of the host (make test-asan) reports where these say.
	for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'])
		if (process.env[name]) env[name] = process.env[name];
	const drivers = new Set<ChildProcess>();

	let sessions = 0;
	return {
		folders,
		display: xvfb.display,
		env,
		async start(args: string[] = [], startOptions: { binary?: string } = {}) {
			const program = startOptions.binary ? resolve(startOptions.binary) : binary;
			const n = ++sessions;
			const exitFile = join(folders.root, `exit-${n}`);
			const pidFile = join(folders.root, `pid-${n}`);
			const errFile = join(folders.root, `stderr-${n}`);
			const wrapper = join(folders.root, `host-${n}.sh`);
			// The driver runs `binary` itself; this wrapper passes TERM on and records the
			// program's process id and exit code.
			writeFileSync(
				wrapper,
				[
					'#!/bin/sh',
					`"${program}" "$@" 2>"${errFile}" &`,
					'child=$!',
					`echo "$child" > "${pidFile}"`,
					`trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP`,
					'while :; do wait "$child"; code=$?; kill -0 "$child" 2>/dev/null || break; done',
					`echo "$code" > "${exitFile}"`,
					'exit "$code"',
					''
				].join('\n')
			);
			chmodSync(wrapper, 0o755);
			// One driver per program: a session whose program was killed or restarted blocks its
			// driver's next session.
			const port = await freePort();
			const driverLog: string[] = [];
			const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
				env,
				stdio: ['ignore', 'pipe', 'pipe']
			});
			drivers.add(driverProcess);
			for (const stream of [driverProcess.stdout!, driverProcess.stderr!])
				stream.on('data', (data: Buffer) => driverLog.push(data.toString()));
			const url = `http://127.0.0.1:${port}`;
			await waitFor('WebKitWebDriver', async () => ((await fetch(url + '/status')).ok ? true : undefined));
			const capabilities = new Capabilities({
				'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation', ...args] }
			});
			const driver = WebDriver.createSession(new AnsweringExecutor(url, driverLog), capabilities);
			try {
				await driver.getSession();
			} catch (error) {
				throw new Error(`no session: ${error}\n${driverLog.join('')}`);
			}
			const exitCode = () =>
				existsSync(exitFile) ? Number(readFileSync(exitFile, 'utf8').trim()) : undefined;
			const stopDriver = () => {
				driverProcess.kill('SIGTERM');
				drivers.delete(driverProcess);
			};
			return {
				driver,
				exitCode,
				pid: () => Number(readFileSync(pidFile, 'utf8').trim()),
				stderr: () => (existsSync(errFile) ? readFileSync(errFile, 'utf8') : ''),
				async quit() {
					try {
						await driver.quit();
					} catch {
						// the program may already have ended
					}
					await waitFor('the host to end', exitCode, 10_000).catch(() => undefined);
					stopDriver();
				},
				stopDriver
			};
		},
		appLocalData() {
			const found = readdirSync(folders.data).filter((name) =>
				existsSync(join(folders.data, name, 'webdata'))
			);
			if (found.length !== 1) throw new Error(`expected one application folder, found ${found.join(', ')}`);
			return join(folders.data, found[0]);
		},
		async xWindow(title: string) {
			const { stdout } = await run('xwininfo', ['-name', title], { env });
			const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
			return {
				width: field('Width'),
				height: field('Height'),
				x: field('Absolute upper-left X'),
				y: field('Absolute upper-left Y')
			};
		},
		async close() {
			for (const driver of drivers) driver.kill('SIGTERM');
			xvfb.process.kill('SIGTERM');
			// A web process left behind may still be writing its shader cache for a moment.
			await rm(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
		}
	};
}

export { waitFor };

/**
 * Runs an async function body in the session's page; its arguments are `args`. A rejection comes
 * back as `{ error: <text> }`.
 */
export async function inPage<T>(driver: WebDriver, body: string, ...args: unknown[]): Promise<T> {
	return driver.executeAsyncScript<T>(
		`const done = arguments[arguments.length - 1];
		 (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
		   .then(done, (error) => done({ error: String(error) }));`,
		...args
	);
}

/**
 * Loads `url` in the session's window and returns once the new page is there and loaded. A bare
 * `driver.get` may answer before its navigation has even started (seen when the page being left
 * changes its history entry meanwhile, as the front end's client-side redirects do). The next
 * script would then run in the outgoing page, and WebKit refuses every load of a page from the
 * moment a navigation away from it starts until the new page replaces it ("TypeError: Load
 * failed"). A mark left on the outgoing page's window tells the two pages apart.
 * `url` must lead to another document (not only another fragment of the same one).
 */
export async function loadPage(driver: WebDriver, url: string): Promise<void> {
	const mark = `qm-left-${Date.now()}-${Math.random()}`;
	// No page yet, or one that cannot run scripts: nothing to tell apart.
	await driver.executeScript('window.__qmLeftPage = arguments[0];', mark).catch(() => undefined);
	await driver.get(url);
	await waitFor(`the new page at ${url}`, async () =>
		(await driver.executeScript<boolean>(
			`return window.__qmLeftPage !== arguments[0] && document.readyState === 'complete';`,
			mark
		))
			? true
			: undefined
	);
}

/**
 * Waits until the session shows the hub at "qm://localhost/editor" with its project cards. The
 * front end starts by navigating to the address it was loaded at (the start page redirects to the
 * hub), and a navigation ends by handing the focus to the page's body unless it moved meanwhile: a
 * test that mounts and focuses an element of its own before then loses the focus, the caret and
 * the keys typed after it. The cards are listed after the navigation has ended.
 */
export async function waitForHub(driver: WebDriver): Promise<void> {
	await waitFor(
		'the hub with its project cards',
		async () =>
			(await inPage<boolean>(
				driver,
				`return location.href === 'qm://localhost/editor' && !!document.querySelector('[data-folder]');`
			))
				? true
				: undefined,
		30_000
	);
}

/**
 * Clicks an element once the page around it has stopped moving: its pictures are loaded and the
 * element stands where it stood a moment before. A dialog that grows when a picture arrives moves
 * its buttons, and a click aimed at where a button stood lands beside it; a loaded machine decodes
 * pictures late.
 */
export async function clickWhenStill(driver: WebDriver, element: WebElement): Promise<void> {
	let last = '';
	await waitFor(
		'the element to stand still',
		async () => {
			const now = await inPage<string>(
				driver,
				`if ([...document.images].some((image) => !image.complete)) return 'loading';
				const box = args[0].getBoundingClientRect();
				return [box.x, box.y, box.width, box.height].join(',');`,
				element
			);
			const still = now !== 'loading' && now === last;
			last = now;
			if (still) return true;
			await new Promise((resolve) => setTimeout(resolve, 100));
			return undefined;
		},
		30_000
	);
	await element.click();
}

/** Waits until the session shows an application page that carries the page bridge. */
export async function waitForBridge(driver: WebDriver): Promise<void> {
	await waitFor('the application page', async () =>
		(await driver.getCurrentUrl()).startsWith('qm://localhost') ? true : undefined
	);
	await waitFor('the page bridge', async () =>
		(await inPage<boolean>(
			driver,
			`return document.readyState === 'complete' && typeof window.__QM_SHELL__?.invoke === 'function';`
		))
			? true
			: undefined
	);
}
