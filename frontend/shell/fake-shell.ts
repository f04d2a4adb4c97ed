/// <reference types="node" />
/**
 * A stand-in for the desktop shell's page bridge in unit tests, backed by a temporary folder on
 * the real disk. It answers the commands of the bridge contract (docs/shell-bridge.md) with the
 * host's results and error texts, and checks paths the way the host does: absolute only, "." and
 * ".." resolved (and symbolic links of the existing part), whole components inside the
 * application-local-data or home folder. File bytes go through its `fetch`, which answers the
 * byte path of the application scheme like the host (GET read_file, POST write_file whole or in
 * staged parts, POST patch_file; `?path=`; file versions; the limits per request and per file).
 *
 *   const shell = await installFakeShell();   // window.__QM_SHELL__ and the byte fetch
 *   …
 *   await shell.dispose();                     // uninstalls and removes the folder
 */
import { existsSync, lstatSync, realpathSync } from 'node:fs';
import * as fsp from 'node:fs/promises';
import { tmpdir } from 'node:os';
import * as nodePath from 'node:path';
import { deflateRawSync } from 'node:zlib';
import {
	appLocalDataDirectoryCode,
	bridgeByteBaseUrl,
	bridgeFileLimit,
	bridgeRequestLimit,
	errorText,
	fileVersionHeader,
	setShellFetch,
	type FetchLike
} from './shell-api';
import { shellBridgeGlobal, type ShellBridge } from './shell-bridge';
// The host's permission grant, exported from its source by `qm-export-grant` (a host test keeps
// this copy current): the fake refuses every command and path the real grant refuses.
import hostGrant from './shell-grant.json';

const posix = nodePath.posix;

export interface FakeShellCall {
	command: string;
	args: Record<string, unknown>;
}

export interface FakeShellOptions {
	/** Plug-in command keys the permission grant refuses. */
	denied?: string[];
	/** Answers of the save dialog, taken in order; null (cancelled) when none is left. */
	saveDialogAnswers?: (string | null)[];
	/**
	 * Answers a large read asked for raw-deflated as the host does (deflated). Off by default:
	 * here the compression only costs time, and the page takes either answer.
	 */
	deflateReads?: boolean;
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
	/** Every command in call order, byte-path calls included (as "plugin:fs|read_file" / "…|write_file"). */
	calls: FakeShellCall[];
	/** Paths shown through the opener, and addresses opened through the shell. */
	opened: string[];
	/** Process requests ("restart", "exit <code>"); they answer null like the host. */
	processRequests: string[];
	callsOf(command: string): FakeShellCall[];
	/** Queues further answers of the save dialog (a path, or null for a cancel). */
	answerSaveDialog(...answers: (string | null)[]): void;
	/** The next `times` calls of the command fail with the text. */
	failNext(command: string, text: string, times?: number): void;
	/** Holds the next call of the command until released. */
	pause(command: string): PausedCall;
	/** Emits from the host: every current listener of the event gets the payload; none, dropped. */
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

/** The host's refusal of a plug-in command the permission grant lacks. */
export function grantRefusalText(command: string): string {
	return `command ${command} is not allowed by the permission grant`;
}

/** The host's refusal to remove, move or replace the home or data folder or a folder above them. */
export function protectedRefusalText(what: 'remove' | 'move' | 'replace', path: unknown): string {
	return `refusing to ${what} ${String(path)}: it is the home or application data folder, or holds one`;
}

const appCommands = new Set(['take_pending_qmpack_paths']);

interface GrantScope {
	allow: string[];
	deny: string[];
}
interface GrantEntry {
	windows: string[];
	origin: string;
	scope?: GrantScope;
}
const grant = hostGrant as {
	allowed: Record<string, GrantEntry[]>;
	denied: Record<string, GrantEntry[]>;
	globalScopes: Record<string, GrantScope>;
};

/** The page's window: the only one the fake stands in for. */
const windowLabel = 'main';

/** Whether the host's grant lets the main window's local page call the command. */
export function isGrantedCommand(command: string): boolean {
	const admits = (entries: GrantEntry[] | undefined) =>
		(entries ?? []).some((entry) => entry.origin === 'local' && entry.windows.includes(windowLabel));
	return admits(grant.allowed[command]) && !admits(grant.denied[command]);
}

/** The grant's scope of a command (its own, or its plug-in's), if it has one. */
function grantScope(command: string): GrantScope | undefined {
	const own = grant.allowed[command]?.find((entry) => entry.scope)?.scope;
	const plugin = /^plugin:([^|]+)\|/.exec(command)?.[1];
	return own ?? (plugin ? grant.globalScopes[plugin] : undefined);
}

/** Whether a resolved path lies in a scope, its "$HOME" and "$APPLOCALDATA" given. */
function inGrantScope(path: string, scope: GrantScope, folders: Record<string, string>): boolean {
	const matches = (pattern: string) => {
		const variable = /^\$[A-Z]+/.exec(pattern)?.[0];
		const base = variable ? folders[variable] : undefined;
		if (base === undefined) return false;
		const rest = pattern.slice(variable!.length);
		if (rest === '') return path === base;
		if (rest === '/**') return path !== base && isWithin(path, base);
		return path === base + rest;
	};
	return scope.allow.some(matches) && !scope.deny.some(matches);
}

/** The plug-in commands this shell provides; other granted ones are "not provided". */
const providedCommands = new Set([
	'plugin:app|version',
	'plugin:app|name',
	'plugin:app|identifier',
	'plugin:app|shell_version',
	'plugin:app|bundle_type',
	'plugin:event|listen',
	'plugin:event|unlisten',
	'plugin:event|emit',
	'plugin:event|emit_to',
	'plugin:fs|exists',
	'plugin:fs|mkdir',
	'plugin:fs|read_dir',
	'plugin:fs|stat',
	'plugin:fs|read_text_file',
	'plugin:fs|write_text_file',
	'plugin:fs|read_file',
	'plugin:fs|write_file',
	'plugin:fs|rename',
	'plugin:fs|remove',
	'plugin:path|resolve_directory',
	'plugin:path|join',
	'plugin:path|dirname',
	'plugin:path|basename',
	'plugin:path|normalize',
	'plugin:path|is_absolute',
	'plugin:dialog|save',
	'plugin:opener|open_path',
	'plugin:shell|open',
	'plugin:process|restart',
	'plugin:process|exit'
]);

/** What the host's `shell|open` accepts (the whole text). */
const openablePattern = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+$/;

/** The system's text for an error code, as the host reports it. */
const systemTexts: Record<string, string> = {
	ENOENT: 'No such file or directory',
	EEXIST: 'File exists',
	ENOTEMPTY: 'Directory not empty',
	ENOTDIR: 'Not a directory',
	EISDIR: 'Is a directory',
	EACCES: 'Permission denied',
	ENOSPC: 'No space left on device'
};

/** "failed to <what> <path>: <reason>", the host's text when the system failed. */
function systemFailure(what: string, path: string, error: unknown): string {
	const code = (error as { code?: string } | null)?.code;
	const reason = (code && systemTexts[code]) ?? errorText(error);
	return `failed to ${what} ${path}: ${reason}`;
}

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
	if (typeof value !== 'string') throw `invalid arguments: missing string \`${key}\``;
	return value;
}

function normalizePath(path: string): string {
	if (path === '') return '.';
	const normal = posix.normalize(path);
	return normal.length > 1 && normal.endsWith('/') ? normal.slice(0, -1) : normal;
}

function dirnameOf(path: string): string {
	const trimmed = path.length > 1 ? path.replace(/\/+$/, '') : path;
	const slash = trimmed.lastIndexOf('/');
	if (slash < 0) return '.';
	if (slash === 0) return '/';
	return trimmed.slice(0, slash).replace(/\/+$/, '') || '/';
}

export async function createFakeShell(options: FakeShellOptions = {}): Promise<FakeShell> {
	const root = realpathSync(await fsp.mkdtemp(nodePath.join(tmpdir(), 'qm-fake-shell-')));
	const home = posix.join(root, 'home', 'user');
	const appLocalData = posix.join(home, '.local', 'share', 'com.qm-maker.app');
	await fsp.mkdir(appLocalData, { recursive: true });
	await fsp.mkdir(posix.join(root, 'outside'), { recursive: true });

	const denied = new Set(options.denied ?? []);
	const saveAnswers = [...(options.saveDialogAnswers ?? [])];
	// Like the host: a file picked in the save dialog may be written once through the byte path.
	const savePicks: string[] = [];
	const calls: FakeShellCall[] = [];
	const opened: string[] = [];
	const processRequests: string[] = [];
	const failures = new Map<string, string[]>();
	const pauses = new Map<string, { reached: () => void; released: Promise<void> }[]>();
	const listeners = new Map<string, Map<number, (payload: unknown) => void>>();
	let lastListenerId = 0;

	const scopeFolders = { $HOME: home, $APPLOCALDATA: appLocalData };

	/** The resolved path when the grant's scope of the command holds it; else the host's refusal. */
	function scopedFor(command: string, path: unknown): string {
		const resolved = resolveForScope(path);
		const scope = grantScope(command);
		if (resolved === null || !scope || !inGrantScope(resolved, scope, scopeFolders))
			throw scopeRefusalText(path);
		return resolved;
	}

	function scoped(path: unknown): string {
		return scopedFor('plugin:fs|read_file', path);
	}

	/** The home folder, the data folder and every folder above either must never go. */
	function notProtected(path: string, original: unknown, what: 'remove' | 'move' | 'replace'): void {
		if (isWithin(home, path) || isWithin(appLocalData, path)) throw protectedRefusalText(what, original);
	}

	async function fsCall<T>(what: string, path: string, work: () => Promise<T>): Promise<T> {
		try {
			return await work();
		} catch (error) {
			throw systemFailure(what, path, error);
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
			if (denied.has(command) || !isGrantedCommand(command)) throw grantRefusalText(command);
			if (!providedCommands.has(command))
				throw `command ${command} is granted but not provided by this shell`;
		} else if (!appCommands.has(command)) {
			throw `command ${command} not found`;
		}
	}

	async function run(command: string, args: Record<string, unknown>): Promise<unknown> {
		switch (command) {
			case 'take_pending_qmpack_paths':
				return [];
			case 'plugin:app|version':
			case 'plugin:app|shell_version':
				return '0.25.0';
			case 'plugin:app|name':
				return 'QM Maker';
			case 'plugin:app|identifier':
				return 'com.qm-maker.app';
			case 'plugin:app|bundle_type':
				return null;
			case 'plugin:event|listen':
				stringArg(args, 'event');
				return ++lastListenerId;
			case 'plugin:event|unlisten':
				stringArg(args, 'event');
				return null;
			case 'plugin:event|emit':
			case 'plugin:event|emit_to':
				if (command === 'plugin:event|emit' || stringArg(args, 'target') === 'main')
					deliver(stringArg(args, 'event'), args.payload ?? null);
				return null;
			case 'plugin:fs|exists':
				return existsSync(scoped(args.path)) || isLink(scoped(args.path));
			case 'plugin:fs|mkdir': {
				const path = scoped(args.path);
				return fsCall('create folder', path, async () => {
					await fsp.mkdir(path, { recursive: args.recursive === true });
					return null;
				});
			}
			case 'plugin:fs|read_dir': {
				const path = scoped(args.path);
				return fsCall('read folder', path, async () =>
					Promise.all(
						(await fsp.readdir(path, { withFileTypes: true })).map(async (entry) => {
							const target = await fsp.stat(posix.join(path, entry.name)).catch(() => null);
							return {
								name: entry.name,
								isDirectory: target?.isDirectory() ?? false,
								isFile: target?.isFile() ?? false,
								isSymlink: entry.isSymbolicLink()
							};
						})
					)
				);
			}
			case 'plugin:fs|stat': {
				// The entry itself: a final link is not followed (the scope check resolves it).
				scoped(args.path);
				const path = posix.normalize(stringArg(args, 'path'));
				return fsCall('stat', path, async () => {
					const info = await fsp.lstat(path);
					return {
						isDirectory: info.isDirectory(),
						isFile: info.isFile(),
						isSymlink: info.isSymbolicLink(),
						size: info.size
					};
				});
			}
			case 'plugin:fs|read_text_file': {
				const path = scoped(args.path);
				return fsCall('read file', path, () => fsp.readFile(path, 'utf8'));
			}
			case 'plugin:fs|write_text_file': {
				const path = scoped(args.path);
				const contents = stringArg(args, 'contents');
				return writeAtomically(path, contents);
			}
			case 'plugin:fs|read_file':
			case 'plugin:fs|write_file': {
				const operation = command.slice('plugin:fs|'.length);
				throw `${command} carries bytes over ${bridgeByteBaseUrl}${operation}, not over messages`;
			}
			case 'plugin:fs|rename': {
				const from = scoped(args.oldPath);
				const to = scoped(args.newPath);
				notProtected(from, args.oldPath, 'move');
				notProtected(to, args.newPath, 'replace');
				return fsCall('rename', from, async () => {
					await fsp.rename(from, to);
					return null;
				});
			}
			case 'plugin:fs|remove': {
				const path = scoped(args.path);
				notProtected(path, args.path, 'remove');
				return fsCall('remove', path, async () => {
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
					throw `unknown base directory: ${JSON.stringify(args.directory ?? null)}`;
				return appLocalData;
			case 'plugin:path|join': {
				const parts = args.paths;
				if (!Array.isArray(parts)) throw 'invalid arguments: missing array `paths`';
				if (!parts.every((part) => typeof part === 'string'))
					throw 'invalid arguments: `paths` must hold strings';
				let joined = '';
				for (const part of parts as string[])
					if (part !== '') joined += (joined === '' || joined.endsWith('/') ? '' : '/') + part;
				return normalizePath(joined);
			}
			case 'plugin:path|dirname':
				return dirnameOf(stringArg(args, 'path'));
			case 'plugin:path|basename': {
				const path = stringArg(args, 'path').replace(/\/+$/, '');
				return path.slice(path.lastIndexOf('/') + 1);
			}
			case 'plugin:path|normalize':
				return normalizePath(stringArg(args, 'path'));
			case 'plugin:path|is_absolute':
				return stringArg(args, 'path').startsWith('/');
			case 'plugin:dialog|save': {
				const answer = saveAnswers.length ? saveAnswers.shift() : null;
				const picked = resolveForScope(answer);
				if (picked !== null) {
					const known = savePicks.indexOf(picked);
					if (known >= 0) savePicks.splice(known, 1);
					savePicks.push(picked);
					if (savePicks.length > 8) savePicks.shift();
				}
				return answer;
			}
			case 'plugin:opener|open_path': {
				const requested = stringArg(args, 'path');
				const path = scopedFor(command, requested);
				if (!existsSync(path) || !(await fsp.stat(path)).isDirectory())
					throw `not a folder: ${requested} (only folders are opened)`;
				opened.push(path);
				return null;
			}
			case 'plugin:shell|open': {
				const url = stringArg(args, 'url');
				if (!openablePattern.test(url)) throw `refusing to open ${url}: only http, https, mailto and tel`;
				opened.push(url);
				return null;
			}
			case 'plugin:process|restart':
				processRequests.push('restart');
				return null;
			case 'plugin:process|exit': {
				const code = args.code ?? 0;
				if (!Number.isInteger(code)) throw 'invalid arguments: `code` must be an integer';
				processRequests.push(`exit ${String(code)}`);
				return null;
			}
			default:
				throw `command ${command} is granted but not provided by this shell`;
		}
	}

	function isLink(path: string): boolean {
		try {
			return lstatSync(path).isSymbolicLink();
		} catch {
			return false;
		}
	}

	/** Like the host: a hidden temporary file in the same folder, then a rename over the target. */
	async function writeAtomically(path: string, data: string | Uint8Array | Uint8Array[]): Promise<null> {
		const temporary = posix.join(
			posix.dirname(path),
			`.${posix.basename(path)}.qm-tmp-${Math.random().toString(36).slice(2, 8)}`
		);
		try {
			if (Array.isArray(data)) {
				const file = await fsp.open(temporary, 'wx');
				try {
					// A few pieces at a time: writev takes at most 1024 buffers.
					for (let at = 0; at < data.length; at += 512) await file.writev(data.slice(at, at + 512));
				} finally {
					await file.close();
				}
			} else {
				await fsp.writeFile(temporary, data, { flag: 'wx' });
			}
			await fsp.rename(temporary, path);
		} catch (error) {
			await fsp.rm(temporary, { force: true });
			throw systemFailure('write file', path, error);
		}
		return null;
	}

	function deliver(event: string, payload: unknown): void {
		const forEvent = listeners.get(event);
		if (!forEvent) return;
		// Like the page object: every handler gets its own copy of the JSON payload.
		const text = JSON.stringify(payload);
		for (const handler of [...forEvent.values()]) handler(JSON.parse(text));
	}

	const bridge: ShellBridge = {
		async invoke(command, args = {}) {
			await before(command, args);
			return run(command, args);
		},
		async listen(event, handler) {
			const name = String(event);
			const id = (await bridge.invoke('plugin:event|listen', { event: name })) as number;
			const forEvent = listeners.get(name) ?? new Map<number, (payload: unknown) => void>();
			listeners.set(name, forEvent);
			forEvent.set(id, handler);
			let listening = true;
			return () => {
				if (!listening) return;
				listening = false;
				forEvent.delete(id);
				void bridge.invoke('plugin:event|unlisten', { event: name, eventId: id }).catch(() => {});
			};
		}
	};

	const textResponse = (status: number, text: unknown) =>
		new Response(String(text), {
			status,
			headers: { 'content-type': 'text/plain; charset=utf-8', 'cache-control': 'no-store' }
		});

	/** Like the host's: which file it is and when it last changed. */
	async function versionOf(path: string): Promise<string> {
		const info = await fsp.stat(path, { bigint: true });
		return `${info.dev}-${info.ino}-${info.size}-${info.mtimeNs}-${info.ctimeNs}`;
	}

	/**
	 * The bytes of each file this fake wrote last, by version: a patch copies from them, as the
	 * host copies inside the kernel, instead of reading the whole file again.
	 */
	const contents = new Map<string, { version: string; pieces: Uint8Array[] }>();

	async function written(path: string, pieces: Uint8Array[]): Promise<Response> {
		const version = await versionOf(path);
		contents.set(path, { version, pieces });
		return new Response(null, {
			status: 200,
			headers: { 'cache-control': 'no-store', [fileVersionHeader]: version }
		});
	}

	/** Staged writes by id: their path and the parts so far (written at once with the last). */
	const staged = new Map<string, { path: string; parts: Uint8Array[]; size: number }>();

	/** Bytes `first` to `first + length` of the pieces taken as one run, as views of them. */
	function range(pieces: Uint8Array[], first: number, length: number): Uint8Array[] {
		const views: Uint8Array[] = [];
		let offset = 0;
		for (const piece of pieces) {
			const end = offset + piece.byteLength;
			if (end > first && offset < first + length)
				views.push(
					piece.subarray(Math.max(0, first - offset), Math.min(piece.byteLength, first + length - offset))
				);
			offset = end;
		}
		return views;
	}

	/** The pieces of a patch applied to the file's current bytes, checked as the host checks it. */
	function applyPatch(current: Uint8Array[], patch: Uint8Array): Uint8Array[] | string {
		const size = current.reduce((sum, piece) => sum + piece.byteLength, 0);
		const view = new DataView(patch.buffer, patch.byteOffset, patch.byteLength);
		if (patch.byteLength < 8 || new TextDecoder().decode(patch.subarray(0, 4)) !== 'QMP1') return 'no header';
		const count = view.getUint32(4, true);
		if (count > (patch.byteLength - 8) / 17) return 'operations past the end';
		let literal = 8 + count * 17;
		const pieces: Uint8Array[] = [];
		for (let i = 0; i < count; i++) {
			const at = 8 + i * 17;
			const first = Number(view.getBigUint64(at + 1, true));
			const length = Number(view.getBigUint64(at + 9, true));
			if (view.getUint8(at) === 0) {
				if (first + length > size) return 'a copy past the end of the file';
				pieces.push(...range(current, first, length));
			} else if (view.getUint8(at) === 1) {
				if (literal + length > patch.byteLength) return 'literals past the end';
				pieces.push(patch.subarray(literal, literal + length));
				literal += length;
			} else return 'unknown operation';
		}
		if (literal !== patch.byteLength) return 'literals left over';
		return pieces;
	}

	const fakeFetch: FetchLike = async (input, init) => {
		if (!input.startsWith(bridgeByteBaseUrl)) return textResponse(404, `not a bridge address: ${input}`);
		const url = new URL(input);
		const operation = url.pathname.slice('/__bridge/'.length);
		const method = (init?.method ?? 'GET').toUpperCase();
		const expected =
			operation === 'read_file'
				? 'GET'
				: operation === 'write_file' || operation === 'patch_file'
					? 'POST'
					: null;
		if (!expected) return textResponse(404, `no bridge operation ${operation}`);
		if (method !== expected) return textResponse(405, `${operation} expects ${expected}`);
		const path = url.searchParams.get('path');
		if (path === null) return textResponse(400, 'missing path');
		const part = url.searchParams.get('part') ?? '';
		const id = url.searchParams.get('id') ?? '';
		const base = url.searchParams.get('base') ?? '';
		if (part && (!['first', 'next', 'last', 'abort'].includes(part) || (part === 'first') !== !id))
			return textResponse(400, "a staged write's first part has no id, and every later part has one");
		if (operation === 'patch_file' && !base) return textResponse(400, 'missing base version');
		const from = url.searchParams.get('from');
		if (from !== null && (operation !== 'patch_file' || !from))
			return textResponse(400, 'only a patch copies from another file, named by a non-empty from');
		// A patch is granted as a write; the calls name the write's part or base. One that copies
		// from another file reads it too.
		const command = `plugin:fs|${operation === 'read_file' ? 'read_file' : 'write_file'}`;
		let source: string | null = null;
		try {
			await before(command, { path, ...(part ? { part } : {}), ...(base ? { base } : {}) });
			if (from !== null) {
				await before('plugin:fs|read_file', { path: from });
				source = scoped(from);
			}
		} catch (error) {
			return textResponse(403, error);
		}
		let target: string;
		const pickAt = operation === 'write_file' ? savePicks.indexOf(resolveForScope(path) ?? '') : -1;
		if (pickAt >= 0) savePicks.splice(pickAt, 1);
		try {
			target = scoped(path);
		} catch (error) {
			if (pickAt < 0) return textResponse(403, error);
			target = resolveForScope(path)!;
		}
		try {
			if (operation === 'read_file') {
				const bytes = await fsCall('read file', target, () => fsp.readFile(target));
				const headers: Record<string, string> = {
					'content-type': 'application/octet-stream',
					'cache-control': 'no-store',
					[fileVersionHeader]: await versionOf(target)
				};
				// Like the host: a large file asked for raw-deflated comes so.
				if (
					options.deflateReads &&
					url.searchParams.get('encoding') === 'deflate-raw' &&
					bytes.byteLength >= 256 * 1024
				) {
					const packed = deflateRawSync(bytes, { level: 1 });
					Object.assign(headers, { 'x-qm-encoding': 'deflate-raw', 'x-qm-length': String(bytes.byteLength) });
					return new Response(new Uint8Array(packed), { status: 200, headers });
				}
				headers['content-length'] = String(bytes.byteLength);
				return new Response(new Uint8Array(bytes), { status: 200, headers });
			}
			const body = new Uint8Array(await new Response(init?.body ?? null).arrayBuffer());
			if (body.byteLength > bridgeRequestLimit) {
				if (id) staged.delete(id);
				return textResponse(413, 'request body too large for the byte path');
			}
			if (operation === 'patch_file') {
				const copied = source ?? target;
				if ((await versionOf(copied).catch(() => '')) !== base)
					return textResponse(409, `file changed since version ${base}: ${copied}`);
				const known = contents.get(copied);
				const current = known?.version === base ? known.pieces : [new Uint8Array(await fsp.readFile(copied))];
				const result = applyPatch(current, body);
				if (typeof result === 'string')
					return textResponse(500, `failed to patch file ${target}: malformed patch (${result})`);
				await writeAtomically(target, result);
				return written(target, result);
			}
			if (part === 'abort') {
				staged.delete(id);
				return new Response(null, { status: 200 });
			}
			if (part === 'first') {
				const newId = Math.random().toString(16).slice(2);
				staged.set(newId, { path: target, parts: [body], size: body.byteLength });
				return new Response(null, { status: 200, headers: { 'x-qm-write-id': newId } });
			}
			if (part) {
				const write = staged.get(id);
				if (!write || write.path !== target) return textResponse(409, `no staged write ${id} of ${path}`);
				write.parts.push(body);
				write.size += body.byteLength;
				if (write.size > bridgeFileLimit) {
					staged.delete(id);
					return textResponse(413, 'file too large for write_file (at most 1 GiB)');
				}
				if (part === 'next') return new Response(null, { status: 200 });
				staged.delete(id);
				await writeAtomically(target, write.parts);
				return written(target, write.parts);
			}
			await writeAtomically(target, body);
			return written(target, [body]);
		} catch (error) {
			if (id) staged.delete(id);
			return textResponse(500, error);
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
		answerSaveDialog(...answers) {
			saveAnswers.push(...answers);
		},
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
			deliver(event, payload);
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
