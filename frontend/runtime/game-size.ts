import type { AppMode, GameConfig } from '$model';
import { gameSizeLimits, zoomLimits } from '$model/limits';

/** The framework's scale mode a game runs in. */
export type ScaleModeName = 'FIT' | 'RESIZE' | 'ENVELOP';

/** The editor always covers its view; elsewhere "fit" fits the canvas and anything else follows the container. */
export function scaleModeFor(gameConfig: Partial<GameConfig> | undefined, mode: AppMode): ScaleModeName {
	if (mode === 'editor') return 'ENVELOP';
	return gameConfig?.mode === 'fit' ? 'FIT' : 'RESIZE';
}

function within(value: number, limits: { min: number; max: number }): number {
	return Math.min(limits.max, Math.max(limits.min, value));
}

/** A positive number, or 0 for anything else (NaN, text, negative). */
function positive(value: unknown): number {
	return typeof value === 'number' && value > 0 ? value : 0;
}

/**
 * Width and height of the game: the story's, or 1280 x 960 when missing or 0, brought into the
 * range a canvas can be allocated in (an edit may have set any number since the story was read).
 */
export function gameSizeFor(gameConfig: Partial<GameConfig> | undefined): { width: number; height: number } {
	return {
		width: within(positive(gameConfig?.width) || 1280, gameSizeLimits),
		height: within(positive(gameConfig?.height) || 960, gameSizeLimits)
	};
}

/** The camera zoom of a map: the map's own, else the story's, else 1 (0 counts as missing), in range. */
export function mapCameraZoom(mapZoom: number | undefined, storyZoom: number | undefined): number {
	return within(positive(mapZoom) || positive(storyZoom) || 1, zoomLimits);
}
