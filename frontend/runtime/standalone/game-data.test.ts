import { Binary, Code, serialize } from 'bson';
import { describe, expect, it, vi } from 'vitest';
import { decodeGameData, loadGameData } from './game-data';
import { playerRedirectTarget } from './player-paths';

const story = {
	metadata: { storyId: 'abc', schemaVersion: 3 },
	storyName: 'Tale',
	player: { startingMap: 'm1' },
	maps: [{ id: 'm1', name: 'Start', tileSize: 16, initialActions: [] }],
	variables: [{ id: 'v', name: 'gold', type: 'number', defaultValue: 0 }]
};

describe('game.dat', () => {
	it('decodes a story document', () => {
		expect(decodeGameData(serialize(story))).toMatchObject(story);
	});

	it('never runs code stored in it, and refuses a document holding code or other non-story values', () => {
		const marker = globalThis as { __gameDataRan?: boolean };
		const withCode = serialize({ ...story, storyName: new Code('globalThis.__gameDataRan = true') });
		// A function stored by a careless writer comes in as code too.
		const withFunction = serialize(
			{
				...story,
				hook: () => {
					marker.__gameDataRan = true;
				}
			},
			{ serializeFunctions: true }
		);
		const withBinary = serialize({ ...story, thumbnails: [new Binary(new Uint8Array([1, 2]))] });
		for (const bytes of [withCode, withFunction, withBinary]) {
			expect(() => decodeGameData(bytes)).toThrow('not story data');
		}
		expect(marker.__gameDataRan).toBeUndefined();
	});

	it.each([
		['bytes that are not BSON', new TextEncoder().encode('{"maps": []}')],
		['an empty file', new Uint8Array()],
		['a document without maps', serialize({ metadata: {}, player: {} })],
		['a document whose maps are not a list', serialize({ ...story, maps: { m1: {} } })],
		['a document without metadata', serialize({ player: {}, maps: [] })]
	])('refuses %s', (_case, bytes) => {
		expect(() => decodeGameData(bytes)).toThrow();
	});

	it('is fetched beside the page, and a failed fetch is an error', async () => {
		const fetchFile = vi.fn(
			async () => new Response(new Blob([serialize(story) as Uint8Array<ArrayBuffer>]))
		);
		await expect(
			loadGameData('http://host/a/b/index.html', fetchFile as typeof fetch)
		).resolves.toMatchObject(story);
		expect(String((fetchFile.mock.calls[0] as unknown[])[0])).toBe('http://host/a/b/game.dat');

		const missing = vi.fn(async () => new Response('no', { status: 404 }));
		await expect(loadGameData('http://host/a/b/', missing as typeof fetch)).rejects.toThrow('404');
	});
});

describe('game.dat from elsewhere', () => {
	it('makes a decoded story usable: duplicate map ids, odd types, sizes out of range', () => {
		const odd = {
			...story,
			maps: [story.maps[0], { ...story.maps[0], name: 'Copy' }],
			gameConfig: { width: 100000, height: 100000, zoom: 1e300 },
			characters: 'none'
		};
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const decoded = decodeGameData(serialize(odd));
		expect(new Set(decoded.maps.map((m) => m.id)).size).toBe(2);
		expect(decoded.gameConfig).toMatchObject({ width: 4096, height: 4096, zoom: 50 });
		expect(decoded.characters).toEqual([]);
		vi.restoreAllMocks();
	});

	it('refuses conditionals nested past the limit', () => {
		let actions: unknown[] = [];
		for (let level = 0; level < 40; level++) actions = [{ id: `c${level}`, isConditional: true, actions }];
		const deep = { ...story, maps: [{ ...story.maps[0], initialActions: actions }] };
		expect(() => decodeGameData(serialize(deep))).toThrow(/nest conditionals more than 32 levels deep/);
	});

	it.each([
		['states its length', true],
		['streams without a length', false]
	])(
		'refuses a file over the size limit when the response %s, before reading it whole',
		async (_case, stated) => {
			const limit = 1024;
			let pulled = 0;
			const body = new ReadableStream<Uint8Array>({
				pull(controller) {
					pulled++;
					controller.enqueue(new Uint8Array(512));
					if (pulled > 100) controller.close();
				}
			});
			const headers = stated ? { 'content-length': String(512 * 101) } : undefined;
			const fetchFile = vi.fn(async () => new Response(body, { headers }));
			await expect(loadGameData('http://host/', fetchFile as typeof fetch, limit)).rejects.toThrow(
				/more than the 1024 a game may have/
			);
			expect(pulled).toBeLessThan(stated ? 3 : 5);
		}
	);
});

describe('player paths', () => {
	it.each([
		['/standalone-game-container', '/'],
		['/a/b/standalone-game-container', '/a/b/'],
		['/a/b/standalone-game-container/more', '/a/b/'],
		['/a/x-standalone-game-container', '/a/'],
		['/a/b/', null],
		['/a/b/index.html', null]
	])('%s → %s', (path, target) => {
		expect(playerRedirectTarget(path)).toBe(target);
	});
});
