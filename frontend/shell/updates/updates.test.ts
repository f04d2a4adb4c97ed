import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shellBridgeGlobal } from '../shell-bridge';
import { stepBar } from './progress-bar';
import {
	cancelUpdateInstall,
	checkForUpdates,
	deferUpdateToNextLaunch,
	dismissUpdateModal,
	installPendingUpdate,
	isInstallingUpdate,
	pendingUpdate,
	setAutoUpdatesEnabled,
	setUpdateQuery,
	initUpdates,
	resetUpdatesStarted,
	autoUpdatePreference,
	shellUpdateQuery,
	showUpdateAvailableModal,
	updateDownloadProgressBytes,
	updateDownloadProgressPercent,
	updateInstallError,
	type AvailableUpdate,
	type UpdateDownloadEvent
} from './updates';

const win = window as unknown as Record<string, unknown>;
const useShell = () => (win[shellBridgeGlobal] = { invoke: vi.fn(), listen: vi.fn() });

beforeEach(() => localStorage.clear());
afterEach(() => {
	delete win[shellBridgeGlobal];
	setUpdateQuery(null);
	pendingUpdate.set(null);
	showUpdateAvailableModal.set(false);
	vi.restoreAllMocks();
});

describe('checkForUpdates', () => {
	it('in a plain browser answers false and writes nothing', async () => {
		const query = vi.fn(async () => null);
		setUpdateQuery(query);
		expect(await checkForUpdates()).toBe(false);
		expect(query).not.toHaveBeenCalled();
		expect(localStorage.length).toBe(0);
	});

	it('in the shell without an update clears the deferred install', async () => {
		useShell();
		localStorage.setItem('installUpdateOnNextLaunch', 'true');
		expect(await checkForUpdates()).toBe(false);
		expect(localStorage.getItem('installUpdateOnNextLaunch')).toBe('false');
		expect(get(showUpdateAvailableModal)).toBe(false);
	});

	it('opens the modal for a found update and logs a failing check', async () => {
		useShell();
		const update: AvailableUpdate = { downloadAndInstall: async () => {} };
		setUpdateQuery(async () => update);
		expect(await checkForUpdates()).toBe(true);
		expect(get(pendingUpdate)).toBe(update);
		expect(get(showUpdateAvailableModal)).toBe(true);

		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		setUpdateQuery(async () => {
			throw new Error('offline');
		});
		expect(await checkForUpdates()).toBe(false);
		expect(error).toHaveBeenCalledWith('Failed to check for updates:', expect.any(Error));
		expect(localStorage.getItem('installUpdateOnNextLaunch')).toBe('false');
	});
});

describe('installPendingUpdate', () => {
	/** An update that reports the given events; records the stores after each one. */
	function scriptedUpdate(events: UpdateDownloadEvent[], fail = false) {
		const seen: [number | null, unknown][] = [];
		const update: AvailableUpdate = {
			async downloadAndInstall(onEvent) {
				for (const event of events) {
					onEvent(event);
					seen.push([get(updateDownloadProgressPercent), get(updateDownloadProgressBytes)]);
				}
				if (fail) throw new Error('bad signature');
			}
		};
		pendingUpdate.set(update);
		return seen;
	}

	it.each([
		{
			case: 'of known size: percent rounded and capped, 100 at the end',
			contentLength: 1000,
			expected: [
				[0, { downloadedBytes: 0, totalBytes: 1000 }],
				[33, { downloadedBytes: 333, totalBytes: 1000 }],
				[100, { downloadedBytes: 1000, totalBytes: 1000 }],
				[100, { downloadedBytes: 1000, totalBytes: 1000 }]
			]
		},
		{
			case: 'of unknown size: no percent, bytes counted',
			contentLength: undefined,
			expected: [
				[null, { downloadedBytes: 0, totalBytes: null }],
				[null, { downloadedBytes: 333, totalBytes: null }],
				[null, { downloadedBytes: 1533, totalBytes: null }],
				[null, { downloadedBytes: 1533, totalBytes: null }]
			]
		}
	])('a download $case; then restart and reset', async ({ contentLength, expected }) => {
		const seen = scriptedUpdate([
			{ event: 'Started', data: { contentLength } },
			{ event: 'Progress', data: { chunkLength: 333 } },
			{ event: 'Progress', data: { chunkLength: 1200 } },
			{ event: 'Finished' }
		]);
		const restart = vi.fn(async () => {
			expect(get(isInstallingUpdate)).toBe(true);
		});
		await installPendingUpdate(restart);
		expect(seen).toEqual(expected);
		expect(restart).toHaveBeenCalledOnce();
		expect(localStorage.getItem('installUpdateOnNextLaunch')).toBe('false');
		expect([
			get(isInstallingUpdate),
			get(updateDownloadProgressPercent),
			get(updateDownloadProgressBytes)
		]).toEqual([false, null, null]);
	});

	it('a failing install is logged, does not restart, leaves the modal open and keeps the reason', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		showUpdateAvailableModal.set(true);
		scriptedUpdate([{ event: 'Started', data: { contentLength: 10 } }], true);
		const restart = vi.fn(async () => {});
		await installPendingUpdate(restart);
		expect(restart).not.toHaveBeenCalled();
		expect(error).toHaveBeenCalledWith('Failed to install update:', expect.any(Error));
		expect(get(isInstallingUpdate)).toBe(false);
		expect(get(showUpdateAvailableModal)).toBe(true);
		expect(get(updateInstallError)).toBe('The update was not installed: bad signature');
		// A new attempt starts without the old reason; closing the modal forgets it.
		scriptedUpdate([]);
		const during: (string | null)[] = [];
		await installPendingUpdate(async () => {
			during.push(get(updateInstallError));
		});
		expect(during).toEqual([null]);
		updateInstallError.set('x');
		dismissUpdateModal();
		expect(get(updateInstallError)).toBeNull();
	});

	it('a restart that fails after the install says the new version is in place', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		scriptedUpdate([{ event: 'Finished' }]);
		await installPendingUpdate(async () => {
			throw 'restart failed: cannot start /opt/qm-maker/qm-maker: No such file or directory';
		});
		expect(get(updateInstallError)).toBe(
			'The update is installed, but QM Maker could not restart: restart failed: cannot start ' +
				'/opt/qm-maker/qm-maker: No such file or directory. Start it again to use the new version.'
		);
	});

	it('cancel reaches the running update only, and the modal says it was cancelled', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		let stop = (_reason: string) => {};
		const cancel = vi.fn(async () => stop('update download failed: the download was cancelled'));
		pendingUpdate.set({
			downloadAndInstall: () => new Promise<void>((_done, fail) => (stop = fail)),
			cancel
		});
		await cancelUpdateInstall(); // nothing runs yet
		expect(cancel).not.toHaveBeenCalled();
		const restart = vi.fn(async () => {});
		const installing = installPendingUpdate(restart);
		await cancelUpdateInstall();
		await installing;
		expect(cancel).toHaveBeenCalledOnce();
		expect(restart).not.toHaveBeenCalled();
		expect(get(updateInstallError)).toBe('The update was cancelled.');
	});
});

describe('settings and deferral', () => {
	it('writes "autoUpdatesEnabled" and "installUpdateOnNextLaunch" as text', () => {
		setAutoUpdatesEnabled(false);
		expect(localStorage.getItem('autoUpdatesEnabled')).toBe('false');
		setAutoUpdatesEnabled(true);
		expect(localStorage.getItem('autoUpdatesEnabled')).toBe('true');
		showUpdateAvailableModal.set(true);
		deferUpdateToNextLaunch();
		expect(localStorage.getItem('installUpdateOnNextLaunch')).toBe('true');
		expect(get(showUpdateAvailableModal)).toBe(false);
	});
});

describe('progress bar motion', () => {
	it.each([
		{ from: 0, to: 100 },
		{ from: 0, to: 3 },
		{ from: 80, to: 20 }
	])('from $from to $to: glides, never past the target, and settles', ({ from, to }) => {
		const motion = { position: from, speed: 0 };
		const positions: number[] = [];
		let frames = 0;
		while (stepBar(motion, to, 1 / 60) && frames < 2000) {
			positions.push(motion.position);
			frames++;
		}
		expect(motion.position).toBe(to);
		expect(frames).toBeGreaterThan(5);
		expect(frames).toBeLessThan(2000);
		const passed = positions.filter((p) => (to > from ? p > to : p < to));
		expect(passed).toEqual([]);
		// Speed is limited: no frame moves more than 26 % per second.
		for (let i = 1; i < positions.length; i++)
			expect(Math.abs(positions[i] - positions[i - 1])).toBeLessThanOrEqual(26 / 60 + 1e-9);
	});

	it('a long frame counts as at most 50 ms', () => {
		const motion = { position: 0, speed: 26 };
		stepBar(motion, 100, 5);
		expect(motion.position).toBeCloseTo(26 * 0.05, 5);
	});
});

describe("the shell's update query", () => {
	/** A bridge whose updater finds `found` and whose download emits `events` while it runs. */
	function shellWithUpdater(found: unknown, events: unknown[]) {
		const handlers = new Map<string, (payload: unknown) => void>();
		const stop = vi.fn();
		const invoke = vi.fn(async (command: string) => {
			if (command === 'plugin:updater|check') return found;
			if (command === 'plugin:updater|download_and_install') {
				for (const event of events) handlers.get('updater-download')?.(event);
				return null;
			}
			throw new Error(`unexpected ${command}`);
		});
		const listen = vi.fn(async (event: string, handler: (payload: unknown) => void) => {
			handlers.set(event, handler);
			return () => {
				handlers.delete(event);
				stop();
			};
		});
		win[shellBridgeGlobal] = { invoke, listen };
		return { invoke, stop };
	}

	afterEach(() => autoUpdatePreference.set(true));

	it('answers null outside the shell, with automatic updates off, and when the host finds none', async () => {
		expect(await shellUpdateQuery()).toBeNull();
		const { invoke } = shellWithUpdater(null, []);
		expect(await shellUpdateQuery()).toBeNull();
		expect(invoke).toHaveBeenCalledTimes(1);
		autoUpdatePreference.set(false);
		shellWithUpdater({ version: '0.26.0' }, []);
		expect(await shellUpdateQuery()).toBeNull();
		expect((win[shellBridgeGlobal] as { invoke: ReturnType<typeof vi.fn> }).invoke).not.toHaveBeenCalled();
	});

	it('downloads and installs through the host, passing on its progress events, then restarts', async () => {
		const { invoke, stop } = shellWithUpdater({ version: '0.26.0', currentVersion: '0.25.0' }, [
			{ event: 'Started', data: { contentLength: 4_000_000 } },
			{ event: 'Progress', data: { chunkLength: 1_000_000 } },
			'not an event',
			{ event: 'Progress', data: { chunkLength: 1_000_000 } }
		]);
		const update = await shellUpdateQuery();
		expect(update?.version).toBe('0.26.0');
		const seen: UpdateDownloadEvent[] = [];
		await update!.downloadAndInstall((event) => {
			seen.push(event);
			if (event.event === 'Progress')
				seen.push({ event: 'percent', data: get(updateDownloadProgressPercent) });
		});
		expect(seen.map((event) => event.event)).toEqual([
			'Started',
			'Progress',
			'percent',
			'Progress',
			'percent'
		]);
		expect(stop).toHaveBeenCalledTimes(1);

		// Through the module's own install flow: the bar reaches 50 %, then the restart.
		setUpdateQuery(shellUpdateQuery);
		expect(await checkForUpdates()).toBe(true);
		const restart = vi.fn(async () => {});
		const percents: (number | null)[] = [];
		const unsubscribe = updateDownloadProgressPercent.subscribe((value) => percents.push(value));
		await installPendingUpdate(restart);
		unsubscribe();
		expect(percents).toContain(50);
		expect(restart).toHaveBeenCalledTimes(1);
		expect(invoke).toHaveBeenCalledWith('plugin:updater|download_and_install');
	});

	it("a refused install rejects with the host's text and stops listening", async () => {
		const { stop } = shellWithUpdater({ version: '0.26.0' }, []);
		const bridge = win[shellBridgeGlobal] as { invoke: ReturnType<typeof vi.fn> };
		const update = await shellUpdateQuery();
		bridge.invoke.mockRejectedValueOnce("update download failed: the package's signature does not match");
		await expect(update!.downloadAndInstall(() => {})).rejects.toBe(
			"update download failed: the package's signature does not match"
		);
		expect(stop).toHaveBeenCalledTimes(1);
	});
});

describe('initUpdates', () => {
	afterEach(() => {
		resetUpdatesStarted();
		autoUpdatePreference.set(true);
	});

	it('checks once at start-up in the shell, unless automatic updates were turned off', async () => {
		const query = vi.fn(async () => null);
		setUpdateQuery(query);
		initUpdates(); // a plain browser: no check
		expect(query).not.toHaveBeenCalled();
		resetUpdatesStarted();
		useShell();
		initUpdates();
		initUpdates();
		await vi.waitFor(() => expect(localStorage.getItem('installUpdateOnNextLaunch')).toBe('false'));
		expect(query).toHaveBeenCalledTimes(1);

		resetUpdatesStarted();
		localStorage.setItem('autoUpdatesEnabled', 'false');
		initUpdates();
		expect(get(autoUpdatePreference)).toBe(false);
		expect(query).toHaveBeenCalledTimes(1);
	});
});
