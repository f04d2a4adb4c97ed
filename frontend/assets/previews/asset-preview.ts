/**
 * What a thumbnail draws for an asset: one descriptor per record, read by `AssetThumbnail` in the
 * asset browser's cards, the picker's rows and button, portrait and animation lists and action
 * forms. Everything here is pure; records come from story files, so every field is read by type.
 */
import type { Story } from '$model';
import type { AssetEntry } from '$assets/registry/asset-entry';
import type { AssetCategory } from '$assets/registry/asset-categories';

/** A sprite strip shown one frame at a time. */
export interface PreviewAnimation {
	/** Asset reference of the strip. */
	src: string;
	/** Pixels, always a positive finite number. */
	frameWidth: number;
	frameHeight: number;
	/** Frames per second; 0 or less shows the first frame only. */
	frameRate: number;
}

export type AssetPreviewType = 'animation' | 'image' | 'audio' | 'autotile' | 'icon';

export type AutotileMode = 'wang' | 'rpgmaker';

export interface AssetPreview {
	type: AssetPreviewType;
	/** For "animation". */
	animation?: PreviewAnimation | null;
	/** For "image" and "autotile": an asset reference. */
	src?: string | null;
	/** For "audio": the audio record's reference. */
	audioKey?: string | null;
	/** For "autotile". */
	tileSize?: number;
	terrainMode?: AutotileMode;
	/** A Material Symbols name, drawn when nothing else can be. */
	icon: string;
}

/** The animation-set slots tried for a character's preview, in order. */
export const previewDirectionOrder = ['down', 'left', 'right', 'up'] as const;

export const fallbackFrameSize = 16;
export const fallbackFrameRate = 4;

/** The icon of each category, drawn when a record has nothing to show. */
export const categoryPreviewIcons: Readonly<Record<AssetCategory, string>> = Object.freeze({
	Audio: 'graphic_eq',
	Animation: 'animation',
	Image: 'image',
	Tileset: 'grid_view',
	Autotile: 'terrain',
	'Map object': 'deployed_code',
	Player: 'group',
	NPC: 'group',
	'Dialogue layout': 'web',
	'Choices layout': 'list_alt'
});

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** A reference field: non-empty text, else null. */
const referenceOf = (value: unknown): string | null => (typeof value === 'string' && value ? value : null);

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A frame size: the value when it is a positive finite number, else 16. */
export function previewFrameSize(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallbackFrameSize;
}

/** A frame rate: the value when it is a finite number, else 4. */
export function previewFrameRate(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : fallbackFrameRate;
}

function stripAnimation(src: unknown, config: unknown): PreviewAnimation | null {
	const reference = referenceOf(src);
	if (!reference) return null;
	const frame = isRecord(config) ? config : {};
	return {
		src: reference,
		frameWidth: previewFrameSize(frame.frameWidth),
		frameHeight: previewFrameSize(frame.frameHeight),
		frameRate: previewFrameRate(frame.frameRate)
	};
}

/** The strip of an animation record, or null when there is no record or it has no `url`. */
export function toPreviewAnimation(record: unknown): PreviewAnimation | null {
	return isRecord(record) ? stripAnimation(record.url, record) : null;
}

/**
 * The animation a character is drawn with: the first catalogue animation with a `url` among the
 * set's slots (down, left, right, up), then among the listed ids in order; null when none.
 */
export function pickPreviewAnimation(
	animationSet: unknown,
	animationIds: unknown,
	catalogue: unknown
): Record<string, unknown> | null {
	const records = Array.isArray(catalogue) ? catalogue.filter(isRecord) : [];
	const byId = new Map<string, Record<string, unknown>>();
	for (const record of records) {
		const id = textOf(record.id);
		if (id && !byId.has(id)) byId.set(id, record);
	}
	const set = isRecord(animationSet) ? animationSet : {};
	const candidates = [
		...previewDirectionOrder.map((slot) => set[slot]),
		...(Array.isArray(animationIds) ? animationIds : [])
	];
	for (const id of candidates) {
		if (typeof id !== 'string' || !id) continue;
		const record = byId.get(id);
		if (record && referenceOf(record.url)) return record;
	}
	return null;
}

/** A player or NPC: its first usable animation. */
export function characterPreview(owner: unknown, catalogue: unknown): AssetPreview {
	const record = isRecord(owner) ? owner : {};
	return {
		type: 'animation',
		animation: toPreviewAnimation(pickPreviewAnimation(record.animationSet, record.animations, catalogue)),
		icon: 'group'
	};
}

/** A map object: its strip when it is animated, else its picture. */
export function buildMapObjectPreview(definition: unknown): AssetPreview {
	const record = isRecord(definition) ? definition : {};
	if (record.type === 'animated') {
		return {
			type: 'animation',
			animation: stripAnimation(record.src, record.animationConfig),
			icon: 'deployed_code'
		};
	}
	return { type: 'image', src: referenceOf(record.src), icon: 'deployed_code' };
}

/** An autotile: its source image's first tiles, "wang" unless the record says "rpgmaker". */
export function autotilePreview(record: unknown): AssetPreview {
	const autotile = isRecord(record) ? record : {};
	return {
		type: 'autotile',
		src: referenceOf(autotile.terrainSrc),
		tileSize: previewFrameSize(autotile.tileSize),
		terrainMode: autotileModeOf(autotile.terrainMode),
		icon: 'terrain'
	};
}

export function autotileModeOf(value: unknown): AutotileMode {
	return value === 'rpgmaker' ? 'rpgmaker' : 'wang';
}

/** What a listed asset's thumbnail draws, by its category. */
export function assetPreview(entry: AssetEntry, story: Story | null | undefined): AssetPreview {
	const data = isRecord(entry.data) ? entry.data : {};
	const icon = categoryPreviewIcons[entry.category] ?? 'help';
	switch (entry.category) {
		case 'Audio':
			return { type: 'audio', audioKey: referenceOf(data.key), icon };
		case 'Animation':
			return { type: 'animation', animation: toPreviewAnimation(data), icon };
		case 'Image':
			return { type: 'image', src: referenceOf(data.url), icon };
		case 'Tileset':
			return { type: 'image', src: referenceOf(data.src), icon };
		case 'Autotile':
			return autotilePreview(data);
		case 'Map object':
			return buildMapObjectPreview(data);
		case 'NPC':
		case 'Player':
			return characterPreview(data, isRecord(story) ? story.animations : undefined);
		default:
			return { type: 'icon', icon };
	}
}
