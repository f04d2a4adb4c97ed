import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shellBridgeGlobal } from '../shell-bridge';
import { stepBar } from './progress-bar';
import {
	checkForUpdates,
	deferUpdateToNextLaunch,
	installPendingUpdate,
	isInstallingUpdate,
	pendingUpdate,
	setAutoUpdatesEnabled,
	setUpdateQuery,
	showUpdateAvailableModal,
	updateDownloadProgressBytes,
	updateDownloadProgressPercent,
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

	it('in the shell without an update (the only answer for now) clears the deferred install', async () => {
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

	it('a failing install is logged, does not restart and leaves the modal open', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		showUpdateAvailableModal.set(true);
		scriptedUpdate([{ event: 'Started', data: { contentLength: 10 } }], true);
		const restart = vi.fn(async () => {});
		await installPendingUpdate(restart);
		expect(restart).not.toHaveBeenCalled();
		expect(error).toHaveBeenCalledWith('Failed to install update:', expect.any(Error));
		expect(get(isInstallingUpdate)).toBe(false);
		expect(get(showUpdateAvailableModal)).toBe(true);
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
