/** Checking a parsed `pack.json` and building the normalised manifest the rest of the code reads. */
import {
	packCollectionKeys,
	packFormatVersion,
	type AssetPackManifest,
	type PackCollections
} from './pack-format';

export const manifestMessages = {
	notAnObject: 'Invalid pack.json format.',
	version: (value: unknown) => `Unsupported pack.json format version: ${String(value)}. Expected 2.`,
	name: 'pack.json is missing a valid pack name.',
	collections: 'pack.json is missing valid asset collections.'
} as const;

const isObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** A text shown in a message: strings as they are, anything else as JSON where it can be. */
function shownValue(value: unknown): string {
	let text: string;
	try {
		text = typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value);
	} catch {
		text = String(value);
	}
	return text.length > 40 ? `${text.slice(0, 39)}…` : text;
}

/**
 * The normalised manifest of a parsed `pack.json`, or an error with the message of the first rule
 * it breaks: an object, `formatVersion` exactly the number 2, a string `name`, and `assets` an
 * object whose seven collections are all arrays. Optional texts are kept only when they are
 * strings; the records inside the collections are read later, one by one.
 */
export function validatePackManifest(value: unknown): AssetPackManifest {
	if (!isObject(value)) throw new Error(manifestMessages.notAnObject);
	if (value.formatVersion !== packFormatVersion)
		throw new Error(manifestMessages.version(shownValue(value.formatVersion)));
	if (typeof value.name !== 'string') throw new Error(manifestMessages.name);
	const assets = value.assets;
	if (!isObject(assets) || !packCollectionKeys.every((key) => Array.isArray(assets[key])))
		throw new Error(manifestMessages.collections);
	const manifest: AssetPackManifest = {
		formatVersion: packFormatVersion,
		name: value.name,
		assets: {} as PackCollections
	};
	for (const key of ['description', 'author', 'license'] as const)
		if (typeof value[key] === 'string') manifest[key] = value[key];
	// The collections keep the order they have in the file (the listing follows it); other keys
	// of `assets` are dropped, as nothing reads them.
	const collections = manifest.assets as unknown as Record<string, unknown>;
	for (const key of Object.keys(assets))
		if ((packCollectionKeys as readonly string[]).includes(key)) collections[key] = assets[key];
	return manifest;
}
