import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installGameCrashHandler } from './crash-handler';

function fakeGame() {
	const handlers: Record<string, () => void> = {};
	return {
		events: { once: (event: 'destroy', handler: () => void) => (handlers[event] = handler) },
		destroy: () => handlers.destroy?.()
	};
}

function reject(reason: unknown) {
	const event = new Event('unhandledrejection') as Event & { reason: unknown };
	Object.defineProperty(event, 'reason', { value: reason });
	window.dispatchEvent(event);
}

function fail(message: string) {
	window.dispatchEvent(new ErrorEvent('error', { message, error: new Error(message) }));
}

let alertSpy: ReturnType<typeof vi.fn>;
beforeEach(() => {
	alertSpy = vi.fn();
	vi.stubGlobal('alert', alertSpy);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
	document.body.innerHTML = '';
});

describe('game crash handler', () => {
	it('opens the crash dialog for a rejected promise, but not for ResizeObserver loop errors', () => {
		document.body.innerHTML = '<dialog id="crashed-modal"></dialog>';
		const dialog = document.getElementById('crashed-modal') as HTMLDialogElement;
		const game = fakeGame();
		installGameCrashHandler(game);

		fail('ResizeObserver loop completed with undelivered notifications.');
		expect(dialog.open).toBe(false);

		reject('texture missing');
		expect(dialog.open).toBe(true);
		expect(alertSpy).not.toHaveBeenCalled();
		game.destroy();
	});

	it.each([
		['an error', new Error('boom'), 'boom'],
		['a plain text', 'lost map', 'lost map'],
		['nothing', undefined, 'Unhandled error.']
	])('alerts with the message of %s when the page has no crash dialog', (_name, reason, message) => {
		const game = fakeGame();
		installGameCrashHandler(game);
		reject(reason);
		expect(alertSpy).toHaveBeenCalledOnce();
		expect(alertSpy.mock.calls[0][0]).toContain(message);
		game.destroy();
	});

	it('shows nothing after the game is destroyed', () => {
		const game = fakeGame();
		installGameCrashHandler(game);
		game.destroy();
		reject('late');
		fail('late error');
		expect(alertSpy).not.toHaveBeenCalled();
	});
});
