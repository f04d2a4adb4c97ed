/**
 * The maker's addresses: "<base>/<category>" for a page, "<base>/<category>/<asset id>" for one
 * record. The maker reads its state only from the location's path.
 */
import { findAssetPackCategory, isAssetCategory, type AssetPackPage } from '../pack-categories';

/** Where the maker lives in the editor's routes. */
export const makerBasePath = '/asset-pack-maker';

export interface MakerLocation {
	category: AssetPackPage;
	/** The record's id (URI-decoded) on an asset category's page, else null. */
	assetId: string | null;
}

/** The path below the maker's base, split at "/" without empty parts. */
function partsBelowBase(pathname: string, base: string): string[] {
	const parts = pathname.split('/').filter((part) => part !== '');
	const baseParts = base.split('/').filter((part) => part !== '');
	const underBase = baseParts.every((part, index) => parts[index] === part);
	return underBase ? parts.slice(baseParts.length) : parts;
}

const decode = (part: string) => {
	try {
		return decodeURIComponent(part);
	} catch {
		return part;
	}
};

/** The category (anything unknown is the pack's details page) and, for an asset category, the id. */
export function parseMakerPath(pathname: string, base = makerBasePath): MakerLocation {
	const [first, second] = partsBelowBase(pathname, base);
	const category = findAssetPackCategory(first) ?? 'asset-pack-settings';
	const assetId = isAssetCategory(category) && second !== undefined ? decode(second) : null;
	return { category, assetId };
}

export function categoryPath(category: AssetPackPage, base = makerBasePath): string {
	return `${base}/${category}`;
}

export function assetPath(category: AssetPackPage, id: string, base = makerBasePath): string {
	return `${base}/${category}/${encodeURIComponent(id)}`;
}
