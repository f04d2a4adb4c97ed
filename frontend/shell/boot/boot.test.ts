import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const sentry = vi.hoisted(() => ({
	init: vi.fn(),
	handleErrorWithSentry: vi.fn(() => vi.fn())
}));
vi.mock('@sentry/sveltekit', () => sentry);

import { shellBridgeGlobal, type ShellBridge } from '../shell-bridge';
import { standaloneRedirectTarget } from '../layout/standalone-redirect';
import {
	analyticsClient,
	registeredSuperProperties,
	resetAnalyticsForTests,
	startAnalytics,
	type AnalyticsClient
} from './analytics';
import { startErrorReporting } from './error-reporting';
import { initClient } from './init-client';
import { rerouteIndexHtml } from './reroute';

// A local stand-in for the services: nothing here is a real address.
const standIn = {
	token: 'phc_' + 'a'.repeat(43),
	apiHost: 'http://127.0.0.1:9/ingest',
	uiHost: 'http://127.0.0.1:9',
	dsn: 'http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1'
};

function fakeAnalytics() {
	return { init: vi.fn(), register: vi.fn(), capture: vi.fn() } as unknown as AnalyticsClient & {
		init: ReturnType<typeof vi.fn>;
		register: ReturnType<typeof vi.fn>;
	};
}

function installBridge(bridge: Partial<ShellBridge>) {
	(window as unknown as Record<string, unknown>)[shellBridgeGlobal] = bridge;
}

beforeEach(() => {
	resetAnalyticsForTests();
	sentry.init.mockClear();
});
afterEach(() => {
	delete (window as unknown as Record<string, unknown>)[shellBridgeGlobal];
});

describe('analytics start-up', () => {
	it.each([
		['no token', { ...standIn, token: '' }],
		['no API address', { ...standIn, apiHost: '' }]
	])('stays off with %s', (_name, settings) => {
		const client = fakeAnalytics();
		expect(startAnalytics(settings, client)).toBe(false);
		expect(client.init).not.toHaveBeenCalled();
		expect(analyticsClient()).toBeNull();
	});

	it('starts with the configured addresses and options', () => {
		const client = fakeAnalytics();
		expect(startAnalytics(standIn, client)).toBe(true);
		expect(client.init).toHaveBeenCalledWith(standIn.token, {
			api_host: standIn.apiHost,
			ui_host: standIn.uiHost,
			defaults: '2026-01-30',
			capture_exceptions: true
		});
	});
});

describe('error reporting start-up', () => {
	it('stays off without a DSN', () => {
		expect(startErrorReporting({ dsn: '', production: true })).toBe(false);
		expect(sentry.init).not.toHaveBeenCalled();
	});

	it.each([true, false])('starts with the DSN, enabled=%s by build', (production) => {
		expect(startErrorReporting({ dsn: standIn.dsn, production })).toBe(true);
		expect(sentry.init).toHaveBeenCalledWith({ dsn: standIn.dsn, enabled: production });
	});
});

describe('initClient', () => {
	const base = { analytics: standIn, buildType: 'production' };

	it('in a plain browser registers app_version null and touches no bridge', async () => {
		const client = fakeAnalytics();
		await initClient({ ...base, startAnalytics: (s) => startAnalytics(s, client) });
		expect(client.register).toHaveBeenCalledWith({ build_type: 'production', app_version: null });
	});

	it('inside the shell registers the shell version', async () => {
		const invoke = vi.fn(async (command: string) => (command === 'plugin:app|version' ? '0.25.0' : null));
		installBridge({ invoke });
		const client = fakeAnalytics();
		await initClient({ ...base, startAnalytics: (s) => startAnalytics(s, client) });
		expect(invoke).toHaveBeenCalledWith('plugin:app|version');
		expect(client.register).toHaveBeenCalledWith({ build_type: 'production', app_version: '0.25.0' });
	});

	it('a failing version query leaves app_version null', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		installBridge({ invoke: () => Promise.reject('not allowed') });
		await initClient({ ...base, startAnalytics: () => false });
		expect(registeredSuperProperties()).toEqual({ build_type: 'production', app_version: null });
	});

	it('starts the asset-pack listener first and does not wait for it', async () => {
		const order: string[] = [];
		let finishListener = () => {};
		const listener = () => {
			order.push('listener');
			return new Promise<void>((resolve) => (finishListener = resolve));
		};
		await initClient({
			...base,
			startAssetPackListener: listener,
			startAnalytics: () => (order.push('analytics'), false),
			register: () => order.push('register')
		});
		expect(order).toEqual(['listener', 'analytics', 'register']);
		finishListener();
	});
});

describe('routing rules', () => {
	it.each([
		['/index.html', '/'],
		['/editor/index.html', '/'],
		['/', undefined],
		['/editor', undefined],
		['/index.htm', undefined],
		['/editor/qm_1_%E0%A4%A/maps', '/editor/qm_1_%25E0%25A4%25A/maps'],
		['/editor/qm_1_a%20b/maps', undefined]
	])('reroutes %s to %s', (path, expected) => {
		expect(rerouteIndexHtml(path)).toBe(expected);
	});

	it.each([
		['/standalone-game-container', '/'],
		['/standalone-game-container/', '/'],
		['/editor', null]
	])('the player route %s redirects to %s', (path, expected) => {
		expect(standaloneRedirectTarget(path)).toBe(expected);
	});
});
