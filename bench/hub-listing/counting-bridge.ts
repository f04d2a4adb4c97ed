// Bench-only stand-in for the page-bridge module: the real bridge, with every call counted.
import * as real from '../../frontend/shell/shell-bridge';

export * from '../../frontend/shell/shell-bridge';

export const bridgeCalls: Record<string, number> = {};

export function getShellBridge(): real.ShellBridge | null {
	const bridge = real.getShellBridge();
	if (!bridge) return null;
	return {
		invoke(command, args) {
			bridgeCalls[command] = (bridgeCalls[command] ?? 0) + 1;
			return bridge.invoke(command, args);
		},
		listen: (event, handler) => bridge.listen(event, handler)
	};
}
