/**
 * The portrait the dialogue box draws, as dialogue playback resolves it: `src` is the image (or,
 * for an animated portrait, the frame strip) and `animationConfig` the strip's frame settings.
 */
import type { PortraitSourceType } from '$model';

export interface ResolvedPortrait {
	id: string;
	name: string;
	key: string;
	sourceType: PortraitSourceType;
	assetId: string | null;
	src: string | null;
	animationConfig: { frameWidth?: number; frameHeight?: number; frameRate?: number } | null;
}
