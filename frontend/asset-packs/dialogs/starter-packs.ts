/**
 * Starter packs: the list the maker's web service offers and the packs it points to. The list's
 * address is the public value `PUBLIC_ASSET_PACK_STARTER_BASE_URL` (the complete address) when
 * set, else the service path on the maker's site (`PUBLIC_SITE_URL`). The list is outside input:
 * entries are read by type, and its addresses are used only as http(s) URLs.
 */
import { shownLabel } from '$model/limits';
import { publicEnv } from '$shell/boot/settings';
import { sitePageUrl } from '$shell/hub/hub-format';
import type { HubEnv } from '$shell/hub/hub-links';

/** One pack of the starter list. */
export interface StarterPackListing {
	/** The download URL, or "<name>-<index>" when there is none (index: its place in the list received). */
	id: string;
	name: string;
	author: string;
	/** An http(s) picture address, or "" (the card shows the package icon). */
	thumbnailUrl: string;
	/** An http(s) address of the pack, or "" when the list gave none that can be used. */
	downloadUrl: string;
}

export const starterPacksServicePath = '/api/qm-maker/starter-asset-packs';

export interface StarterEnv extends HubEnv {
	PUBLIC_ASSET_PACK_STARTER_BASE_URL?: string;
}

/** The list's address, or null when neither the value nor the maker's site is configured. */
export function starterListUrl(env: StarterEnv = publicEnv()): string | null {
	const configured = (env.PUBLIC_ASSET_PACK_STARTER_BASE_URL ?? '').trim();
	if (configured !== '') return configured;
	return sitePageUrl((env.PUBLIC_SITE_URL ?? '').trim(), starterPacksServicePath);
}

/** An address from the list, resolved against the list's own, kept only when it is http(s). */
export function starterAddress(value: string, listUrl: string): string {
	const text = value.trim();
	if (text === '') return '';
	try {
		const url = new URL(text, listUrl);
		return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
	} catch {
		return '';
	}
}

/**
 * The usable entries of the list's body: `assetPacks` (none: an empty list), each an object whose
 * `name`, `author`, `thumbnail` and `packFile` are all texts; others are dropped. Names and
 * authors are cut to the length a label is shown at.
 */
export function readStarterListings(body: unknown, listUrl: string): StarterPackListing[] {
	const packs =
		typeof body === 'object' && body !== null ? (body as { assetPacks?: unknown }).assetPacks : null;
	if (!Array.isArray(packs)) return [];
	const listings: StarterPackListing[] = [];
	packs.forEach((value: unknown, index) => {
		if (typeof value !== 'object' || value === null || Array.isArray(value)) return;
		const { name, author, thumbnail, packFile } = value as Record<string, unknown>;
		if (typeof name !== 'string' || typeof author !== 'string') return;
		if (typeof thumbnail !== 'string' || typeof packFile !== 'string') return;
		const downloadUrl = starterAddress(packFile, listUrl);
		// Cut before anything lays them out: a name of many thousand letters would hold the page.
		const shownName = shownLabel(name);
		listings.push({
			id: downloadUrl || `${shownName}-${index}`,
			name: shownName,
			author: shownLabel(author),
			thumbnailUrl: starterAddress(thumbnail, listUrl),
			downloadUrl
		});
	});
	return listings;
}

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;
const browserFetch: FetchLike = (input, init) => globalThis.fetch(input, init);

export const starterListMessages = {
	noAddress: 'No starter packs address is configured.',
	failed: (status: number) => `Starter packs request failed (${status})`,
	downloadFailed: (name: string, status: number | string) => `Failed to download "${name}" (${status})`
} as const;

/** One GET of the list; a status other than success fails with "Starter packs request failed (<status>)". */
export async function fetchStarterPacks(
	fetchImpl: FetchLike = browserFetch,
	listUrl: string | null = starterListUrl()
): Promise<StarterPackListing[]> {
	if (!listUrl) throw new Error(starterListMessages.noAddress);
	const response = await fetchImpl(listUrl, { cache: 'no-store' });
	if (!response.ok) throw new Error(starterListMessages.failed(response.status));
	return readStarterListings(await response.json(), listUrl);
}

/** How many downloaded packs are kept for another pick; older ones are downloaded again. */
export const starterPackCacheLimit = 3;

/**
 * Downloaded packs by address, the most recently used last, at most `limit` of them; a download
 * still running is shared by every pick of the same address.
 */
export class StarterPackDownloads {
	private readonly blobs = new Map<string, Blob>();
	private readonly running = new Map<string, Promise<Blob>>();

	constructor(private readonly limit = starterPackCacheLimit) {}

	/** The cached pack (now the most recent), or undefined. */
	get(url: string): Blob | undefined {
		const blob = this.blobs.get(url);
		if (blob === undefined) return undefined;
		this.blobs.delete(url);
		this.blobs.set(url, blob);
		return blob;
	}

	set(url: string, blob: Blob): void {
		this.blobs.delete(url);
		this.blobs.set(url, blob);
		while (this.blobs.size > this.limit) this.blobs.delete(this.blobs.keys().next().value as string);
	}

	has(url: string): boolean {
		return this.blobs.has(url);
	}

	get size(): number {
		return this.blobs.size;
	}

	/** The pack at `url`: from the cache, from a download already running, or one new download. */
	fetch(url: string, download: () => Promise<Blob>): Promise<Blob> {
		const cached = this.get(url);
		if (cached) return Promise.resolve(cached);
		let pending = this.running.get(url);
		if (!pending) {
			pending = download()
				.then((blob) => {
					this.set(url, blob);
					return blob;
				})
				.finally(() => this.running.delete(url));
			this.running.set(url, pending);
		}
		return pending;
	}

	clear(): void {
		this.blobs.clear();
		this.running.clear();
	}
}

export const starterPackDownloads = new StarterPackDownloads();

/** The pack of a listing: cached, else one GET; a failed status gives "Failed to download "<name>" (<status>)". */
export function downloadStarterPack(
	listing: StarterPackListing,
	fetchImpl: FetchLike = browserFetch,
	downloads: StarterPackDownloads = starterPackDownloads
): Promise<Blob> {
	const url = listing.downloadUrl;
	if (!url)
		return Promise.reject(new Error(starterListMessages.downloadFailed(listing.name, 'no download address')));
	return downloads.fetch(url, async () => {
		const response = await fetchImpl(url);
		if (!response.ok) throw new Error(starterListMessages.downloadFailed(listing.name, response.status));
		return response.blob();
	});
}
