import { describe, expect, it, vi } from 'vitest';
import {
	downloadStarterPack,
	fetchStarterPacks,
	StarterPackDownloads,
	starterListUrl,
	type StarterPackListing
} from './starter-packs';

vi.mock('$env/dynamic/public', () => ({ env: {} }));

const listUrl = 'http://127.0.0.1:9/starter/list.json';
const json = (body: unknown, status = 200) =>
	new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
const pack = (fields: Record<string, unknown>) => ({
	name: 'Forest',
	author: 'Ann',
	thumbnail: 'forest.png',
	packFile: 'forest.qmpack',
	...fields
});

describe('the starter list', () => {
	it.each([
		['a full entry', [pack({})], [{ name: 'Forest', thumbnailUrl: 'http://127.0.0.1:9/starter/forest.png' }]],
		['an entry without a thumbnail is dropped', [pack({ thumbnail: undefined })], []],
		['an empty thumbnail is kept, with no picture', [pack({ thumbnail: '' })], [{ thumbnailUrl: '' }]],
		[
			'a field of another type drops the entry',
			[pack({ name: 5 }), pack({ author: null }), pack({ packFile: ['x'] }), 'Forest', null, [pack({})]],
			[]
		],
		[
			'a picture address that is not http(s) is not used',
			[pack({ thumbnail: 'javascript:alert(1)' })],
			[{ thumbnailUrl: '' }]
		],
		[
			'a name and an author of 30,000 letters are cut before they are shown',
			[pack({ name: 'N'.repeat(30_000), author: 'A'.repeat(30_000), packFile: '' })],
			[{ name: `${'N'.repeat(99)}…`, author: `${'A'.repeat(99)}…`, id: `${'N'.repeat(99)}…-0` }]
		],
		[
			'without a usable download address the id is "<name>-<index>"',
			[pack({}), pack({ name: 'Cave', packFile: '' })],
			[{ id: 'http://127.0.0.1:9/starter/forest.qmpack' }, { id: 'Cave-1', downloadUrl: '' }]
		]
	])('%s', async (_case, assetPacks, expected) => {
		const fetchImpl = vi.fn(async () => json({ assetPacks }));
		const listings = await fetchStarterPacks(fetchImpl, listUrl);
		expect(listings).toEqual(expected.map((fields) => expect.objectContaining(fields)));
		expect(fetchImpl).toHaveBeenCalledTimes(1);
	});

	it.each([
		[{}, []],
		[{ assetPacks: 'none' }, []],
		[[pack({})], []],
		[null, []]
	])('reads %j without an "assetPacks" list as no packs', async (body, expected) => {
		await expect(fetchStarterPacks(async () => json(body), listUrl)).resolves.toEqual(expected);
	});

	it('fails with "Starter packs request failed (<status>)" on a status other than success', async () => {
		await expect(fetchStarterPacks(async () => json({ error: 'down' }, 500), listUrl)).rejects.toThrow(
			'Starter packs request failed (500)'
		);
		await expect(fetchStarterPacks(async () => new Response('', { status: 404 }), listUrl)).rejects.toThrow(
			'Starter packs request failed (404)'
		);
	});

	it("asks the configured address, trimmed, else the service path of the maker's site", () => {
		expect(starterListUrl({ PUBLIC_ASSET_PACK_STARTER_BASE_URL: '  https://packs.example/list  ' })).toBe(
			'https://packs.example/list'
		);
		expect(
			starterListUrl({ PUBLIC_ASSET_PACK_STARTER_BASE_URL: ' ', PUBLIC_SITE_URL: 'https://site.example' })
		).toBe('https://site.example/api/qm-maker/starter-asset-packs');
		expect(starterListUrl({})).toBeNull();
	});
});

describe('starter pack downloads', () => {
	const listing = (n: number): StarterPackListing => ({
		id: `http://127.0.0.1:9/p${n}.qmpack`,
		name: `Pack ${n}`,
		author: '',
		thumbnailUrl: '',
		downloadUrl: `http://127.0.0.1:9/p${n}.qmpack`
	});

	it('downloads the same pack once, also when it is picked again while downloading', async () => {
		const downloads = new StarterPackDownloads();
		const fetchImpl = vi.fn(async () => new Response('pack bytes'));
		const [a, b] = await Promise.all([
			downloadStarterPack(listing(1), fetchImpl, downloads),
			downloadStarterPack(listing(1), fetchImpl, downloads)
		]);
		const c = await downloadStarterPack(listing(1), fetchImpl, downloads);
		expect(fetchImpl).toHaveBeenCalledTimes(1);
		expect([b, c]).toEqual([a, a]);
		expect(await a.text()).toBe('pack bytes');
	});

	it('keeps only the last few packs used, so browsing the gallery does not hold every download', async () => {
		const downloads = new StarterPackDownloads(2);
		const fetchImpl = vi.fn(async () => new Response('bytes'));
		for (const n of [1, 2, 1, 3]) await downloadStarterPack(listing(n), fetchImpl, downloads);
		// Pack 1 was used after pack 2, so pack 2 made room for pack 3.
		expect(downloads.size).toBe(2);
		expect([1, 2, 3].map((n) => downloads.has(listing(n).downloadUrl))).toEqual([true, false, true]);
		await downloadStarterPack(listing(2), fetchImpl, downloads);
		expect(fetchImpl).toHaveBeenCalledTimes(4);
	});

	it('fails with "Failed to download "<name>" (<status>)" and keeps nothing of a failed download', async () => {
		const downloads = new StarterPackDownloads();
		const failing = vi.fn(async () => new Response('no', { status: 500 }));
		await expect(downloadStarterPack(listing(1), failing, downloads)).rejects.toThrow(
			'Failed to download "Pack 1" (500)'
		);
		expect(downloads.size).toBe(0);
		await expect(
			downloadStarterPack(listing(1), async () => new Response('ok'), downloads)
		).resolves.toBeInstanceOf(Blob);
	});
});
