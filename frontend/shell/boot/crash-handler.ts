/** The part of a game the crash handler needs: its "destroy" event. */
export interface CrashWatchedGame {
	events: { once(event: 'destroy', handler: () => void): unknown };
}

export const crashDialogId = 'crashed-modal';

function messageOf(reason: unknown): string {
	if (reason instanceof Error && reason.message) return reason.message;
	if (
		reason &&
		typeof reason === 'object' &&
		'message' in reason &&
		typeof reason.message === 'string' &&
		reason.message
	)
		return reason.message;
	const text = reason === undefined || reason === null ? '' : String(reason);
	return text || 'Unhandled error.';
}

/** Opens the game's crash dialog, or alerts when the page has none. */
export function showCrashNotice(reason: unknown): void {
	const dialog = document.getElementById(crashDialogId);
	if (dialog instanceof HTMLDialogElement) {
		if (!dialog.open) dialog.showModal();
		return;
	}
	alert('An unexpected error occurred in the game: ' + messageOf(reason));
}

/**
 * Shows the crash notice for uncaught errors and rejected promises while `game` lives.
 * "ResizeObserver loop" warnings are harmless and never count as a crash.
 */
export function installGameCrashHandler(game: CrashWatchedGame): () => void {
	const onError = (event: ErrorEvent) => {
		const message = event.message || (event.error instanceof Error ? event.error.message : '');
		if (message.includes('ResizeObserver loop')) return;
		console.error('[game] uncaught error:', event.error ?? message);
		showCrashNotice(event.error ?? message);
	};
	const onRejection = (event: PromiseRejectionEvent) => {
		console.error('[game] unhandled rejection:', event.reason);
		showCrashNotice(event.reason);
	};
	window.addEventListener('error', onError);
	window.addEventListener('unhandledrejection', onRejection);
	const remove = () => {
		window.removeEventListener('error', onError);
		window.removeEventListener('unhandledrejection', onRejection);
	};
	game.events.once('destroy', remove);
	return remove;
}
