import type { AppMode, GameConfig } from '$model';
import { gameSizeLimits, maxGamePixels, zoomLimits } from '$model/limits';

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

/** The size a game is drawn at: the story's size, made smaller when it has too many pixels. */
export interface DrawnGameSize {
	width: number;
	height: number;
	/** The story's size (`gameSizeFor`). */
	asked: { width: number; height: number };
	/** Drawn width / asked width: 1 when the size was not reduced. */
	scale: number;
}

/**
 * The size of the game's canvas: the story's (`gameSizeFor`), scaled down to at most
 * `maxGamePixels` keeping its shape. The cameras zoom by `scale` too, so the game shows what it
 * would at the asked size, with fewer pixels.
 */
export function drawnGameSize(gameConfig: Partial<GameConfig> | undefined): DrawnGameSize {
	const asked = gameSizeFor(gameConfig);
	const pixels = asked.width * asked.height;
	if (pixels <= maxGamePixels) return { ...asked, asked, scale: 1 };
	const factor = Math.sqrt(maxGamePixels / pixels);
	const width = Math.max(1, Math.floor(asked.width * factor));
	const height = Math.max(1, Math.floor(asked.height * factor));
	return { width, height, asked, scale: width / asked.width };
}

/** What to tell when a game is drawn smaller than its size, or null when it is not. */
export function reducedGameSizeText(size: DrawnGameSize): string | null {
	if (size.scale === 1) return null;
	return (
		`The game size ${size.asked.width} × ${size.asked.height} is drawn at ${size.width} × ${size.height}: ` +
		'more pixels than 1920 × 1200 would stop the editor answering. The game shows the same, less sharply.'
	);
}

/** The camera zoom of a map: the map's own, else the story's, else 1 (0 counts as missing), in range. */
export function mapCameraZoom(mapZoom: number | undefined, storyZoom: number | undefined): number {
	return within(positive(mapZoom) || positive(storyZoom) || 1, zoomLimits);
}

/** The camera zoom of a map in a game drawn at `drawnGameSize`: the same view at any canvas size. */
export function drawnCameraZoom(
	mapZoom: number | undefined,
	gameConfig: Partial<GameConfig> | undefined
): number {
	return mapCameraZoom(mapZoom, gameConfig?.zoom) * drawnGameSize(gameConfig).scale;
}
