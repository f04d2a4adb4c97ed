import type { AppMode, GameConfig } from '$model';

/** The framework's scale mode a game runs in. */
export type ScaleModeName = 'FIT' | 'RESIZE' | 'ENVELOP';

/** The editor always covers its view; elsewhere "fit" fits the canvas and anything else follows the container. */
export function scaleModeFor(gameConfig: Partial<GameConfig> | undefined, mode: AppMode): ScaleModeName {
	if (mode === 'editor') return 'ENVELOP';
	return gameConfig?.mode === 'fit' ? 'FIT' : 'RESIZE';
}

/** Width and height of the game: the story's, or 1280 x 960 when missing or 0. */
export function gameSizeFor(gameConfig: Partial<GameConfig> | undefined): { width: number; height: number } {
	return { width: gameConfig?.width || 1280, height: gameConfig?.height || 960 };
}

/** The camera zoom of a map: the map's own, else the story's, else 1 (0 counts as missing). */
export function mapCameraZoom(mapZoom: number | undefined, storyZoom: number | undefined): number {
	return mapZoom || storyZoom || 1;
}
