/// <reference types="node" />
/**
 * A stand-in for the desktop shell's page bridge in unit tests, backed by a temporary folder on
 * the real disk. It answers the commands of the bridge contract and checks paths the way the host
 * does: absolute only, "." and ".." resolved (and symbolic links of the existing part), whole
 * components inside the application-local-data or home folder. File bytes go through its `fetch`,
 * which answers the byte path of the application scheme.
 *
 *   const shell = await installFakeShell();   // window.__QM_SHELL__ and the byte fetch
 *   …
 *   await shell.dispose();                     // uninstalls and removes the folder
 */
import { existsSync, realpathSync } from 'node:fs';
import * as fsp from 'node:fs/promises';
import { tmpdir } from 'node:os';
import * as nodePath from 'node:path';
import { appLocalDataDirectoryCode, bridgeByteBaseUrl, setShellFetch, type FetchLike } from './shell-api';
import { shellBridgeGlobal, type ShellBridge } from './shell-bridge';

const posix = nodePath.posix;

export interface FakeShellCall {
	command: string;
	args: Record<string, unknown>;
}

export interface FakeShellOptions {
	/** Command keys the permission grant refuses. */
	denied?: string[];
	/** Answers of the save dialog, taken in order; null (cancelled) when none is left. */
	saveDialogAnswers?: (string | null)[];
}

export interface PausedCall {
	/** Resolves when the paused command has been called. */
	reached: Promise<void>;
	/** Lets the paused call go on. */
	release(): void;
}

export interface FakeShell {
	/** The temporary folder holding everything. */
	root: string;
	/** The fake home folder, and the application-local-data folder inside it. */
	home: string;
	appLocalData: string;
	bridge: ShellBridge;
	fetch: FetchLike;
	/** Every command in call order, byte-path calls included. */
	calls: FakeShellCall[];
	/** Paths shown through the opener, and addresses opened through the shell. */
	opened: string[];
	/** Process requests ("restart", "exit <code>"). */
	processRequests: string[];
	callsOf(command: string): FakeShellCall[];
	/** The next `times` calls of the command fail with the text. */
	failNext(command: string, text: string, times?: number): void;
	/** Holds the next call of the command until released. */
	pause(command: string): PausedCall;
	emit(event: string, payload: unknown): void;
	/** Puts the bridge on `window.__QM_SHELL__` and routes the typed module's byte fetch here. */
	install(): void;
	uninstall(): void;
	/** Uninstalls and removes the temporary folder. */
	dispose(): Promise<void>;
}

/** The host's refusal of a path outside the file-system scope. */
export function scopeRefusalText(path: unknown): string {
	return `forbidden path: ${String(path)}`;
}

const appCommands = new Set(['take_pending_qmpack_paths']);

/** Lexically resolved absolute path with the existing part's links resolved; null when refused. */
function resolveForScope(path: unknown): string | null {
	if (typeof path !== 'string' || path === '' || path.includes('\0') || !posix.isAbsolute(path)) return null;
	const normal = posix.normalize(path);
	let existing = normal;
	const rest: string[] = [];
	while (!existsSync(existing)) {
		rest.unshift(posix.basename(existing));
		existing = posix.dirname(existing);
	}
	const real = realpathSync(existing);
	const resolved = rest.length ? posix.join(real, ...rest) : real;
	return resolved.length > 1 && resolved.endsWith('/') ? resolved.slice(0, -1) : resolved;
}

function isWithin(inner: string, outer: string): boolean {
	return inner === outer || inner.startsWith(outer === '/' ? '/' : outer + '/');
}

function stringArg(args: Record<string, unknown>, key: string): string {
	const value = args[key];
	if (typeof value !== 'string') throw `missing or invalid argument "${key}"`;
	return value;
}

export async function createFakeShell(options: FakeShellOptions = {}): Promise<FakeShell> {
	const root = realpathSync(await fsp.mkdtemp(nodePath.join(tmpdir(), 'qm-fake-shell-')));
	const home = posix.join(root, 'home', 'user');
	const appLocalData = posix.join(home, '.local', 'share', 'qm-maker');
	await fsp.mkdir(appLocalData, { recursive: true });
	await fsp.mkdir(posix.join(root, 'outside'), { recursive: true });

	const denied = new Set(options.denied ?? []);
	const saveAnswers = [...(options.saveDialogAnswers ?? [])];
	const calls: FakeShellCall[] = [];
	const opened: string[] = [];
	const processRequests: string[] = [];
	const failures = new Map<string, string[]>();
	const pauses = new Map<string, { reached: () => void; released: Promise<void> }[]>();
	const listeners = new Map<string, Set<(payload: unknown) => void>>();

	function scoped(path: unknown): string {
		const resolved = resolveForScope(path);
		if (resolved === null || !(isWithin(resolved, appLocalData) || isWithin(resolved, home)))
			throw scopeRefusalText(path);
		return resolved;
	}

	/** The home folder, the data folder and every folder above either must never go. */
	function notProtected(path: string, original: unknown): void {
		if (isWithin(home, path) || isWithin(appLocalData, path)) throw scopeRefusalText(original);
	}

	async function fsCall<T>(work: () => Promise<T>): Promise<T> {
		try {
			return await work();
		} catch (error) {
			throw error instanceof Error ? error.message : error;
		}
	}

	async function before(command: string, args: Record<string, unknown>): Promise<void> {
		calls.push({ command, args });
		const waiting = pauses.get(command)?.shift();
		if (waiting) {
			waiting.reached();
			await waiting.released;
		}
		const failing = failures.get(command);
		if (failing?.length) throw failing.shift();
		if (command.startsWith('plugin:')) {
			if (denied.has(command)) throw `${command} not allowed by the permission grant`;
		} else if (!appCommands.has(command)) {
			throw `command ${command} not found`;
		}
	}

	async function run(command: string, args: Record<string, unknown>): Promise<unknown> {
		switch (command) {
			case 'take_pending_qmpack_paths':
				return [];
			case 'plugin:app|version':
				return '0.25.0';
			case 'plugin:app|name':
				return 'QM Maker';
			case 'plugin:app|identifier':
				return 'com.qm-maker.editor';
			case 'plugin:app|bundle_type':
				return 'deb';
			case 'plugin:fs|exists':
				return existsSync(scoped(args.path));
			case 'plugin:fs|mkdir': {
				const path = scoped(args.path);
				return fsCall(async () => {
					await fsp.mkdir(path, { recursive: args.recursive === true });
					return null;
				});
			}
			case 'plugin:fs|read_dir': {
				const path = scoped(args.path);
				return fsCall(async () =>
					(await fsp.readdir(path, { withFileTypes: true })).map((entry) => ({
						name: entry.name,
						isDirectory: entry.isDirectory(),
						isFile: entry.isFile()
					}))
				);
			}
			case 'plugin:fs|read_text_file': {
				const path = scoped(args.path);
				return fsCall(() => fsp.readFile(path, 'utf8'));
			}
			case 'plugin:fs|write_text_file': {
				const path = scoped(args.path);
				const contents = stringArg(args, 'contents');
				return fsCall(() => writeAtomically(path, contents));
			}
			case 'plugin:fs|rename': {
				const from = scoped(args.oldPath);
				const to = scoped(args.newPath);
				notProtected(from, args.oldPath);
				notProtected(to, args.newPath);
				return fsCall(async () => {
					await fsp.rename(from, to);
					return null;
				});
			}
			case 'plugin:fs|remove': {
				const path = scoped(args.path);
				notProtected(path, args.path);
				return fsCall(async () => {
					const info = await fsp.lstat(path);
					if (info.isDirectory()) {
						if (args.recursive === true) await fsp.rm(path, { recursive: true });
						else await fsp.rmdir(path);
					} else {
						await fsp.unlink(path);
					}
					return null;
				});
			}
			case 'plugin:path|resolve_directory':
				if (args.directory !== appLocalDataDirectoryCode)
					throw `unknown base directory ${String(args.directory)}`;
				return appLocalData;
			case 'plugin:path|join': {
				const parts = args.paths;
				if (!Array.isArray(parts) || !parts.every((part) => typeof part === 'string'))
					throw 'missing or invalid argument "paths"';
				// Like a native path join: no resolving, and an absolute part starts over.
				let joined = '';
				for (const part of parts as string[]) {
					if (part.startsWith('/')) joined = part;
					else if (part !== '')
						joined = joined === '' || joined.endsWith('/') ? joined + part : `${joined}/${part}`;
				}
				return joined;
			}
			case 'plugin:path|dirname':
				return posix.dirname(stringArg(args, 'path'));
			case 'plugin:dialog|save':
				return saveAnswers.length ? saveAnswers.shift() : null;
			case 'plugin:opener|open_path': {
				const path = resolveForScope(args.path);
				if (path === null || !isWithin(path, home)) throw scopeRefusalText(args.path);
				if (!existsSync(path) || !(await fsp.stat(path)).isDirectory())
					throw `${String(args.path)} is not a folder`;
				opened.push(path);
				return null;
			}
			case 'plugin:shell|open': {
				const address = stringArg(args, 'path');
				if (!/^(https?:|mailto:|tel:)/i.test(address)) throw `refused to open ${address}`;
				opened.push(address);
				return null;
			}
			case 'plugin:process|restart':
				processRequests.push('restart');
				return new Promise(() => {});
			case 'plugin:process|exit':
				processRequests.push(`exit ${String(args.code ?? 0)}`);
				return new Promise(() => {});
			default:
				throw `${command} is not provided by this shell`;
		}
	}

	async function writeAtomically(path: string, data: string | Uint8Array): Promise<null> {
		const temporary = `${path}.qm-writing-${Math.random().toString(36).slice(2)}`;
		await fsp.writeFile(temporary, data);
		try {
			await fsp.rename(temporary, path);
		} catch (error) {
			await fsp.rm(temporary, { force: true });
			throw error;
		}
		return null;
	}

	const bridge: ShellBridge = {
		async invoke(command, args = {}) {
			await before(command, args);
			return run(command, args);
		},
		async listen(event, handler) {
			const set = listeners.get(event) ?? new Set();
			listeners.set(event, set);
			set.add(handler);
			return () => void set.delete(handler);
		}
	};

	const textResponse = (status: number, text: unknown) =>
		new Response(String(text), { status, headers: { 'content-type': 'text/plain' } });

	const fakeFetch: FetchLike = async (input, init) => {
		if (!input.startsWith(bridgeByteBaseUrl) || init?.method !== 'POST')
			return textResponse(404, `not found: ${input}`);
		const url = new URL(input);
		const command = decodeURIComponent(url.pathname.slice('/__bridge/'.length));
		let args: Record<string, unknown>;
		try {
			args = JSON.parse(url.searchParams.get('args') ?? '{}');
		} catch {
			return textResponse(400, 'invalid arguments');
		}
		try {
			await before(command, args);
			if (command === 'plugin:fs|read_file') {
				const path = scoped(args.path);
				const bytes = await fsCall(() => fsp.readFile(path));
				return new Response(new Uint8Array(bytes), {
					status: 200,
					headers: { 'content-type': 'application/octet-stream' }
				});
			}
			if (command === 'plugin:fs|write_file') {
				const path = scoped(args.path);
				const body = new Uint8Array(await new Response(init.body ?? null).arrayBuffer());
				await fsCall(() => writeAtomically(path, body));
				return new Response(null, { status: 204 });
			}
			return textResponse(400, `${command} does not carry bytes`);
		} catch (error) {
			return textResponse(error === scopeRefusalText(args.path) ? 403 : 500, error);
		}
	};

	const shell: FakeShell = {
		root,
		home,
		appLocalData,
		bridge,
		fetch: fakeFetch,
		calls,
		opened,
		processRequests,
		callsOf: (command) => calls.filter((call) => call.command === command),
		failNext(command, text, times = 1) {
			failures.set(command, [...(failures.get(command) ?? []), ...Array<string>(times).fill(text)]);
		},
		pause(command) {
			let reached!: () => void;
			let release!: () => void;
			const reachedPromise = new Promise<void>((resolve) => (reached = resolve));
			const released = new Promise<void>((resolve) => (release = resolve));
			pauses.set(command, [...(pauses.get(command) ?? []), { reached, released }]);
			return { reached: reachedPromise, release };
		},
		emit(event, payload) {
			for (const handler of listeners.get(event) ?? []) handler(payload);
		},
		install() {
			(window as unknown as Record<string, unknown>)[shellBridgeGlobal] = bridge;
			setShellFetch(fakeFetch);
		},
		uninstall() {
			if ((window as unknown as Record<string, unknown>)[shellBridgeGlobal] === bridge)
				delete (window as unknown as Record<string, unknown>)[shellBridgeGlobal];
			setShellFetch(null);
		},
		async dispose() {
			shell.uninstall();
			await fsp.rm(root, { recursive: true, force: true });
		}
	};
	return shell;
}

/** A fake shell, installed on the page. */
export async function installFakeShell(options: FakeShellOptions = {}): Promise<FakeShell> {
	const shell = await createFakeShell(options);
	shell.install();
	return shell;
}
