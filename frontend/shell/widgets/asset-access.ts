/**
 * How the common widgets reach project asset files. The asset registry and the game bootstrap
 * plug their functions in with `setAssetAccess`; until then references resolve to nothing (widgets
 * fall back to the reference itself) and uploads give no reference.
 */
export interface AssetAccess {
	/** A displayable URL for an asset reference of the project folder, or null. */
	loadAssetUrl(reference: string, folder: string | undefined): Promise<string | null>;
	/** Stores the file as an asset of the project folder; gives its reference, or null. */
	uploadAsset(folder: string | undefined, file: File): Promise<string | null>;
}

const none: AssetAccess = {
	loadAssetUrl: async () => null,
	uploadAsset: async () => null
};

let current: AssetAccess = none;

export function setAssetAccess(access: Partial<AssetAccess>): void {
	current = { ...current, ...access };
}

export function resetAssetAccess(): void {
	current = none;
}

export function assetAccess(): AssetAccess {
	return current;
}

/** The page context key that names the open project's folder. */
export const folderNameContextKey = 'folder_name';

/** "hero.sheet.png" → "hero.sheet"; a name whose only dot is its first character stays whole. */
export function baseFileName(name: string): string {
	const dot = name.lastIndexOf('.');
	return dot > 0 ? name.slice(0, dot) : name;
}
