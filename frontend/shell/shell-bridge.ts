/**
 * The desktop shell's page bridge. The host injects one object on the page's global object as
 * `window.__QM_SHELL__`; its presence says the page runs inside the desktop shell.
 *
 *   invoke(command, args?)  → Promise of the command's JSON result; rejects with an error text.
 *   listen(event, handler)  → Promise of a function that stops listening; the handler receives
 *                             each event's JSON payload.
 *
 * Every front-end call into the shell goes through this module.
 */
export interface ShellBridge {
	invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
	listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export const shellBridgeGlobal = '__QM_SHELL__';

type BridgeHost = { [shellBridgeGlobal]?: ShellBridge };

export function getShellBridge(): ShellBridge | null {
	if (typeof window === 'undefined') return null;
	return (window as unknown as BridgeHost)[shellBridgeGlobal] ?? null;
}

/** True when the page runs inside the desktop shell. */
export function isDesktopShell(): boolean {
	return getShellBridge() !== null;
}

/** The shell's application version ("0.25.0"); null in a browser or when the query fails. */
export async function getShellAppVersion(): Promise<string | null> {
	const bridge = getShellBridge();
	if (!bridge) return null;
	try {
		const version = await bridge.invoke('plugin:app|version');
		return typeof version === 'string' ? version : null;
	} catch (error) {
		console.warn('[shell] application version query failed:', error);
		return null;
	}
}
