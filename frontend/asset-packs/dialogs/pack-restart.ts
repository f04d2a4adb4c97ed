/**
 * The running game restarts after assets are added from a pack, so that their textures load. Adds
 * made close together (several cards clicked quickly, an add while another runs) share one
 * restart, asked for once the last of them has ended: a restart per add would start while later
 * adds are still writing, and the game would come up without their files.
 */
import { get } from 'svelte/store';
import { activeMap } from '$model/stores/active-map';

/** The element that holds the running game (the runtime's `gameElementId`). */
const gameElementId = 'game';

export interface PackRestartDeps {
	restart(mapId: string | null): Promise<void>;
	/** Whether the page holds the game's container. */
	hasGame(): boolean;
	activeMapId(): string | null;
}

const liveDeps: PackRestartDeps = {
	// The runtime (and Phaser with it) loads only when a game runs to be restarted.
	restart: async (mapId) => (await import('$runtime/start-game')).restartGame(mapId),
	hasGame: () => document.getElementById(gameElementId) !== null,
	activeMapId: () => get(activeMap) ?? null
};

export interface PackRestarts {
	/**
	 * Runs one add. When it has ended and no other add is running, the game restarts once if any
	 * add since the last restart asked for it (`wantsRestart` of its result).
	 */
	track<T>(work: Promise<T>, wantsRestart: (result: T) => boolean): Promise<T>;
}

export function createPackRestarts(deps: PackRestartDeps = liveDeps): PackRestarts {
	let running = 0;
	let wanted = false;
	const settle = () => {
		running--;
		if (running > 0 || !wanted) return;
		wanted = false;
		if (!deps.hasGame()) return;
		deps
			.restart(deps.activeMapId())
			.catch((error) => console.error('[asset-packs] game restart failed', error));
	};
	return {
		async track(work, wantsRestart) {
			running++;
			try {
				const result = await work;
				if (wantsRestart(result)) wanted = true;
				return result;
			} finally {
				settle();
			}
		}
	};
}

/** The page's one coalescer: both pack dialogs add into the same game. */
export const packRestarts = createPackRestarts();
