import { deserialize } from 'bson';
import JSZip from 'jszip';
import { describe, expect, it, vi } from 'vitest';
import { collectUsedAssetRefs } from '$assets/registry/used-assets';
import type { Story } from '$model';
import {
	buildWebExport,
	containerNotFoundText,
	containerUnreadableText,
	exportedAssetUrl,
	rewrittenCopy,
	serializeGameData,
	base64Of,
	projectHostExportDeps,
	storyTextRefusedPrefix,
	writeWebExportOnHost,
	prepareWebExportOnHost,
	type HostExportDeps,
	type WebExportDeps,
	type WebExportStep
} from './web-export';

// The shell's file writes, for the staging of a large story's text.
const shellWrites = vi.hoisted(() => [] as { path: string; pieces: Uint8Array[] }[]);
vi.mock('../shell-api', async (original) => ({
	...(await original<typeof import('../shell-api')>()),
	appLocalDataDir: async () => '/data',
	writeFile: async (path: string, data: Uint8Array | readonly Uint8Array[]) => {
		shellWrites.push({ path, pieces: data instanceof Uint8Array ? [data] : [...data] });
	}
}));

// The desktop back-end's copy of the story into the staged file.
const storyCopies = vi.hoisted(() => [] as { folder: string; story: unknown; target: string }[]);
// The project's story file, when it holds the story as it is.
const savedFile = vi.hoisted(() => ({ value: null as { path: string; version: string } | null }));
vi.mock('$storage/project-storage', async (original) => {
	const actual = await original<typeof import('$storage/project-storage')>();
	const { DesktopStorageBackend } = await import('$storage/desktop-backend');
	class CopyingBackend extends DesktopStorageBackend {
		override async copyStoryData(folder: string, story: unknown, target: string): Promise<void> {
			storyCopies.push({ folder, story, target });
		}
		override async savedStoryFile(): Promise<{ path: string; version: string } | null> {
			return savedFile.value;
		}
	}
	const backend = new CopyingBackend();
	return { ...actual, getStorageBackend: () => backend };
});

/** A player archive as the build packs it: compressed entries, folder entries among them. */
const playerFiles: Record<string, Uint8Array> = {
	'index.html': new TextEncoder().encode('<!doctype html><title>Quillmoor</title>'),
	'_app/env.js': new TextEncoder().encode('export const env={"PUBLIC_STANDALONE_GAME_CONTAINER":"TRUE"}'),
	'_app/immutable/assets/font.woff2': Uint8Array.from({ length: 3000 }, (_, i) => (i * 7919) % 256),
	'favicon-16x16.png': Uint8Array.from({ length: 200 }, (_, i) => 255 - (i % 256))
};

/** The player as the build packs it (stored), or compressed as another packer may. */
async function playerArchive(compression: 'STORE' | 'DEFLATE' = 'STORE'): Promise<Uint8Array> {
	const zip = new JSZip();
	zip.folder('_app/immutable/assets');
	for (const [name, bytes] of Object.entries(playerFiles))
		zip.file(name, bytes, { date: new Date(Date.UTC(2020, 0, 1)) });
	return zip.generateAsync({ type: 'uint8array', compression });
}

const image = 'asset-k2j4h5-%C3%A9t%C3%A9-%231.png';
const sound = 'asset-9x8y7z-step.wav';
const missing = 'asset-000000-gone.png';
const quoted = 'asset-q1-say-"hi"-$&-$1.png';
const backslashed = 'sub\\asset-b1-back.png';

/** A story that uses `image` three times (a field, a dialogue text equal to it, an object key). */
function fixtureStory(): Story {
	return {
		storyName: 'Été',
		metadata: { storyId: 'ab12cd34', schemaVersion: 3, notes: { [image]: 'key use' } },
		images: [{ id: 'img', name: 'été', url: image }],
		audio: [{ id: 'snd', name: 'step', key: sound }],
		tilesets: [{ id: 'gone', src: missing }],
		maps: [
			{
				id: 'm',
				name: 'Map',
				initialActions: [
					{ id: 'd', type: 'dialogueAction', dialogueSource: image },
					{ id: 'e', type: 'dialogueAction', dialogueSource: `${image} is not the whole text` }
				]
			}
		],
		player: { startingMap: 'm' }
	} as unknown as Story;
}

/** The project's files behind a back-end that records each lookup; reads end when `release` says. */
function recordingBackend(files: Record<string, Uint8Array>) {
	const asked: string[] = [];
	const waiting = new Map<string, () => void>();
	let held = false;
	return {
		asked,
		hold() {
			held = true;
		},
		release(reference: string) {
			waiting.get(reference)?.();
		},
		async readAssetBinary(folder: string, reference: string) {
			asked.push(`${folder} ${reference}`);
			if (held) await new Promise<void>((resolve) => waiting.set(reference, resolve));
			return files[reference] ?? null;
		}
	};
}

function depsFor(
	backend: ReturnType<typeof recordingBackend>,
	references: unknown[],
	archive: () => Promise<Response>
): WebExportDeps {
	return {
		fetchPlayerArchive: archive,
		readAssetBinary: (folder, reference) => backend.readAssetBinary(folder, reference),
		collectUsedAssetRefs: () => references
	};
}

const okArchive = async () => new Response((await playerArchive()) as BodyInit);
const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

/** The compression method of every entry, from the archive's central directory. */
function entryMethods(bytes: Uint8Array): Record<string, number> {
	const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
	const end = bytes.length - 22;
	expect(view.getUint32(end, true)).toBe(0x06054b50);
	const count = view.getUint16(end + 10, true);
	let at = view.getUint32(end + 16, true);
	const methods: Record<string, number> = {};
	for (let i = 0; i < count; i++) {
		expect(view.getUint32(at, true)).toBe(0x02014b50);
		const nameLength = view.getUint16(at + 28, true);
		const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
		methods[name] = view.getUint16(at + 10, true);
		at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
	}
	return methods;
}

describe('buildWebExport', () => {
	it.each(['STORE', 'DEFLATE'] as const)(
		'copies the player (%s), packs each used file once, rewrites every use and stores every entry',
		async (compression) => {
			const files = {
				[image]: new Uint8Array([137, 80, 78, 71, 1]),
				[sound]: new Uint8Array([82, 73, 70, 70, 2]),
				[quoted]: new Uint8Array([3]),
				[backslashed]: new Uint8Array([4])
			};
			const backend = recordingBackend(files);
			const references = [image, sound, '', image, 42, null, missing, quoted, image, backslashed];
			const story = fixtureStory();
			(story as unknown as Record<string, unknown>).odd = { [quoted]: quoted, list: [backslashed] };
			const before = JSON.stringify(story);

			const blob = await buildWebExport(
				'qm_ab12cd34_ete',
				story,
				() => {},
				depsFor(backend, references, async () => new Response((await playerArchive(compression)) as BodyInit))
			);
			const bytes = await bytesOf(blob);
			const zip = await JSZip.loadAsync(bytes, { checkCRC32: true });

			// Each distinct non-empty reference is looked up once, in the project's folder.
			expect(backend.asked).toEqual(
				[image, sound, missing, quoted, backslashed].map((reference) => `qm_ab12cd34_ete ${reference}`)
			);
			const names = Object.keys(zip.files).sort();
			expect(names).toEqual(
				[
					...Object.keys(playerFiles),
					'game.dat',
					`game-assets/${image}`,
					`game-assets/${sound}`,
					`game-assets/${quoted}`,
					'game-assets/sub/asset-b1-back.png'
				].sort()
			);
			for (const [name, expected] of Object.entries(playerFiles))
				expect(await zip.file(name)!.async('uint8array')).toEqual(expected);
			expect(await zip.file(`game-assets/${image}`)!.async('uint8array')).toEqual(files[image]);
			expect(await zip.file('game-assets/sub/asset-b1-back.png')!.async('uint8array')).toEqual(
				files[backslashed]
			);
			expect(Object.values(entryMethods(bytes))).toEqual(names.map(() => 0));

			// game.dat is the story with each packed reference, wherever it stands, as the file's address.
			const url = (reference: string) => exportedAssetUrl(reference.split(/[/\\]/));
			const expected = JSON.parse(before);
			expected.metadata.notes = { [url(image)]: 'key use' };
			expected.images[0].url = url(image);
			expected.audio[0].key = url(sound);
			expected.maps[0].initialActions[0].dialogueSource = url(image);
			expected.odd = { [url(quoted)]: url(quoted), list: [url(backslashed)] };
			expect(deserialize(await zip.file('game.dat')!.async('uint8array'))).toEqual(expected);
			// The missing file's reference stays as it was; the open story is not changed.
			expect(expected.tilesets[0].src).toBe(missing);
			expect(JSON.stringify(story)).toBe(before);
			// The player's time stamps are kept.
			expect(zip.file('index.html')!.date.getUTCFullYear()).toBe(2020);
		}
	);

	it('packs what the asset registry finds in the story, portraits and layouts included', async () => {
		const files = Object.fromEntries(
			['tiles.png', 'walk.png', 'face.png', 'box.png', 'blip.wav'].map((name, i) => [
				name,
				new Uint8Array([i])
			])
		);
		const backend = recordingBackend(files);
		const story = {
			...fixtureStory(),
			images: [{ id: 'face', name: 'face', url: 'face.png', hidden: true }],
			audio: [{ id: 'blip', name: 'blip', key: 'blip.wav' }],
			animations: [{ id: 'walk', name: 'walk', url: 'walk.png' }],
			terrainTilesets: [{ id: 't', name: 't', tileSize: 16, src: 'tiles.png' }],
			characters: [{ id: 'npc', name: 'Ann', portraits: [{ id: 'p', name: 'calm', imageId: 'face' }] }],
			gameUI: {
				dialogLayouts: [{ id: 'd', textBox: { background: { type: 'nine-slice', src: 'box.png' } } }]
			}
		} as unknown as Story;
		const blob = await buildWebExport('p', story, () => {}, {
			...depsFor(backend, [], okArchive),
			collectUsedAssetRefs: (value) => collectUsedAssetRefs(value)
		});
		const zip = await JSZip.loadAsync(await bytesOf(blob));
		expect(
			Object.keys(zip.files)
				.filter((name) => name.startsWith('game-assets/'))
				.sort()
		).toEqual(
			Object.keys(files)
				.map((name) => `game-assets/${name}`)
				.sort()
		);
		const data = deserialize(await zip.file('game.dat')!.async('uint8array'));
		expect(data.gameUI.dialogLayouts[0].textBox.background.src).toBe('game-assets/box.png');
		expect(data.images[0].url).toBe('game-assets/face.png');
	});

	it('reports each step, the asset lookups counted in the order they end', async () => {
		const backend = recordingBackend({ a: new Uint8Array([1]), c: new Uint8Array([3]) });
		backend.hold();
		const reports: [WebExportStep, number, number][] = [];
		const building = buildWebExport(
			'p',
			fixtureStory(),
			(step, done, total) => reports.push([step, done, total]),
			depsFor(backend, ['a', 'b', 'c'], okArchive)
		);
		await expect.poll(() => backend.asked.length).toBe(3);
		expect(reports).toEqual([
			['Loading game container', 0, 1],
			['Loading game container', 1, 1]
		]);
		// A lookup is reported as it ends, while the others still wait.
		backend.release('c');
		await expect.poll(() => reports.length).toBe(3);
		backend.release('b');
		await expect.poll(() => reports.length).toBe(4);
		backend.release('a');
		const zip = await JSZip.loadAsync(await bytesOf(await building));
		expect(reports).toEqual([
			['Loading game container', 0, 1],
			['Loading game container', 1, 1],
			['Loading assets', 1, 3],
			['Loading assets', 2, 3],
			['Loading assets', 3, 3],
			['Packaging', 0, 1],
			['Packaging', 1, 1]
		]);
		// The entries follow the story's order, not the order the reads ended in.
		expect(Object.keys(zip.files).filter((name) => name.startsWith('game-assets/'))).toEqual([
			'game-assets/a',
			'game-assets/c'
		]);
	});

	it.each([
		['a response that is not OK', async () => new Response('no', { status: 404 }), containerNotFoundText],
		['a failed fetch', async () => Promise.reject(new TypeError('Load failed')), 'Load failed'],
		['an archive that is none', async () => new Response('<!doctype html>'), containerUnreadableText]
	])('fails on %s before reading any asset', async (_case, archive, message) => {
		const backend = recordingBackend({ a: new Uint8Array([1]) });
		const reports: string[] = [];
		await expect(
			buildWebExport(
				'p',
				fixtureStory(),
				(step, done) => reports.push(`${step} ${done}`),
				depsFor(backend, ['a'], archive)
			)
		).rejects.toThrow(message);
		expect(reports).toEqual(['Loading game container 0']);
		expect(backend.asked).toEqual([]);
	});

	it.each([
		['a data address', 'data:image/png;base64,AAAA'],
		['a blob address', 'blob:qm://localhost/1234'],
		['a path out of the folder', '../story.json'],
		['an empty segment', 'a//b.png']
	])('leaves %s unread and unchanged', async (_case, reference) => {
		const backend = recordingBackend({ [reference]: new Uint8Array([1]) });
		const story = { ...fixtureStory(), images: [{ id: 'i', name: 'i', url: reference }] } as unknown as Story;
		const zip = await JSZip.loadAsync(
			await bytesOf(await buildWebExport('p', story, () => {}, depsFor(backend, [reference], okArchive)))
		);
		expect(backend.asked).toEqual([]);
		expect(Object.keys(zip.files).some((name) => name.startsWith('game-assets/'))).toBe(false);
		const data = deserialize(await zip.file('game.dat')!.async('uint8array'));
		expect(data.images[0].url).toBe(reference);
	});
});

describe('writeWebExportOnHost', () => {
	/**
	 * The shell's side recorded: what it is asked to pack, and the staged story's text and bytes.
	 * `fail` is its answer to every write; `refuseText` its answer to a write handed a story's text.
	 */
	function recordingShell(files: Record<string, Uint8Array>, fail?: string, refuseText?: string) {
		const staged = new Map<string, Uint8Array>();
		const calls: string[] = [];
		let progress: ((done: number, total: number) => void) | null = null;
		const deps: HostExportDeps = {
			collectUsedAssetRefs: () => [
				image,
				sound,
				'',
				image,
				42,
				null,
				missing,
				quoted,
				'sub/asset-b1-back.png',
				backslashed
			],
			assetFolder: async (folder) => `/projects/${folder}/assets`,
			hasAssetFiles: async (_folder, references) => references.map((reference) => reference in files),
			stageStoryText: async (_folder, story) => {
				staged.set('/data/.staged.json', new TextEncoder().encode(JSON.stringify(story, null, 2)));
				calls.push('stageText');
				return { storyTextFile: '/data/.staged.json', storyRecords: [[7, 11]] };
			},
			stageGameData: async (bytes) => {
				staged.set('/data/.staged.dat', bytes);
				calls.push('stage');
				return { gameData: '/data/.staged.dat' };
			},
			removeStaged: async (path) => {
				calls.push(`remove ${path}`);
			},
			listenProgress: async (handler) => {
				progress = handler;
				calls.push('listen');
				return () => calls.push('unlisten');
			},
			writeExport: async (args) => {
				calls.push(`write ${JSON.stringify(args)}`);
				if (refuseText && 'storyTextFile' in args) throw refuseText;
				progress?.(1, 2);
				progress?.(2, 2);
				if (fail) throw fail;
			}
		};
		return { deps, staged, calls };
	}

	it("hands the shell the entries of the page's archive in its order, and the story's text and replacements that make its game.dat", async () => {
		const files = {
			[image]: new Uint8Array([137, 80, 78, 71, 1]),
			[sound]: new Uint8Array([82, 73, 70, 70, 2]),
			[quoted]: new Uint8Array([3]),
			[backslashed]: new Uint8Array([4]),
			'sub/asset-b1-back.png': new Uint8Array([4])
		};
		const shell = recordingShell(files);
		const steps: string[] = [];
		await writeWebExportOnHost(
			'/out/game.zip',
			'qm_ab12cd34_ete',
			fixtureStory(),
			(step, done, total) => steps.push(`${step} ${done}/${total}`),
			shell.deps
		);

		const page = await buildWebExport(
			'qm_ab12cd34_ete',
			fixtureStory(),
			() => {},
			depsFor(recordingBackend(files), shell.deps.collectUsedAssetRefs(fixtureStory()), okArchive)
		);
		const zip = await JSZip.loadAsync(await bytesOf(page));
		const pageAssets = Object.keys(zip.files).filter((name) => name.startsWith('game-assets/'));
		const write = shell.calls.find((call) => call.startsWith('write '))!;
		const args = JSON.parse(write.slice(6)) as {
			path: string;
			assetFolder: string;
			files: string[];
			storyTextFile: string;
			replacements: Record<string, string>;
		};
		expect(args.files.map((file) => `game-assets/${file}`)).toEqual(pageAssets);
		expect(args).toMatchObject({
			path: '/out/game.zip',
			assetFolder: '/projects/qm_ab12cd34_ete/assets',
			storyTextFile: '/data/.staged.json',
			storyRecords: [[7, 11]]
		});
		expect(args).not.toHaveProperty('gameData');
		expect(args.replacements).toEqual({
			[image]: exportedAssetUrl([image]),
			[sound]: exportedAssetUrl([sound]),
			[quoted]: exportedAssetUrl([quoted]),
			'sub/asset-b1-back.png': exportedAssetUrl(['sub', 'asset-b1-back.png']),
			[backslashed]: exportedAssetUrl(['sub', 'asset-b1-back.png'])
		});
		// What the shell makes of the text and the replacements is the page archive's game.dat.
		const text = new TextDecoder().decode(shell.staged.get('/data/.staged.json'));
		expect(text).toBe(JSON.stringify(fixtureStory(), null, 2));
		const fromText = serializeGameData(
			rewrittenCopy(JSON.parse(text), new Map(Object.entries(args.replacements))) as object
		);
		expect(new Uint8Array(fromText)).toEqual(await zip.file('game.dat')!.async('uint8array'));
		expect(shell.staged.has('/data/.staged.dat')).toBe(false);
		expect(shell.calls.map((call) => call.split(' ')[0])).toEqual([
			'listen',
			'stageText',
			'write',
			'remove',
			'unlisten'
		]);
		expect(shell.calls).toContain('remove /data/.staged.json');
		expect(steps).toEqual([
			'Loading assets 0/6',
			'Loading assets 6/6',
			'Packaging 0/1',
			'Packaging 1/1',
			'Writing archive 1/2',
			'Writing archive 2/2'
		]);
	});

	it("ends with the shell's error line and still removes the staged story", async () => {
		const shell = recordingShell({ [image]: new Uint8Array([1]) }, 'refusing to pack x: a link');
		await expect(
			writeWebExportOnHost('/out/game.zip', 'qm_ab12cd34_ete', fixtureStory(), () => {}, shell.deps)
		).rejects.toBe('refusing to pack x: a link');
		expect(shell.calls.map((call) => call.split(' ')[0])).toEqual([
			'listen',
			'stageText',
			'write',
			'remove',
			'unlisten'
		]);
	});

	it('fails in the write with what failed while it was prepared, and still removes the staged story', async () => {
		const shell = recordingShell({ [image]: new Uint8Array([1]) });
		shell.deps.hasAssetFiles = async () => Promise.reject(new Error('the asset folder is gone'));
		const prepared = prepareWebExportOnHost('qm_ab12cd34_ete', fixtureStory(), shell.deps);
		// Nothing is reported unhandled while the dialog is open; the write gives the failure.
		await new Promise((resolve) => setTimeout(resolve, 0));
		await expect(prepared.write('/out/game.zip', () => {})).rejects.toThrow('the asset folder is gone');
		await vi.waitFor(() =>
			expect(shell.calls.map((call) => call.split(' ')[0])).toEqual([
				'listen',
				'stageText',
				'remove',
				'unlisten'
			])
		);

		// No story: nothing is asked of the shell.
		const none = recordingShell({});
		const dropped = prepareWebExportOnHost('qm_ab12cd34_ete', null as unknown as Story, none.deps);
		await expect(dropped.write('/out/game.zip', () => {})).rejects.toThrow('There is no story to export.');
		expect(none.calls).toEqual([]);
	});

	it("makes game.dat itself and hands the shell its bytes when the shell leaves the story's text to the page", async () => {
		const files = { [image]: new Uint8Array([137, 80, 78, 71, 1]), [sound]: new Uint8Array([2]) };
		const shell = recordingShell(files, undefined, `${storyTextRefusedPrefix}a lone surrogate at byte 12`);
		const steps: string[] = [];
		await writeWebExportOnHost(
			'/out/game.zip',
			'qm_ab12cd34_ete',
			fixtureStory(),
			(step, done, total) => steps.push(`${step} ${done}/${total}`),
			shell.deps
		);

		const page = await buildWebExport(
			'qm_ab12cd34_ete',
			fixtureStory(),
			() => {},
			depsFor(recordingBackend(files), shell.deps.collectUsedAssetRefs(fixtureStory()), okArchive)
		);
		const zip = await JSZip.loadAsync(await bytesOf(page));
		const writes = shell.calls
			.filter((call) => call.startsWith('write '))
			.map((call) => JSON.parse(call.slice(6)));
		expect(writes).toHaveLength(2);
		expect(writes[0]).toHaveProperty('storyTextFile', '/data/.staged.json');
		expect(writes[1]).toEqual({
			path: '/out/game.zip',
			assetFolder: '/projects/qm_ab12cd34_ete/assets',
			files: writes[0].files,
			gameData: '/data/.staged.dat'
		});
		expect(new Uint8Array(shell.staged.get('/data/.staged.dat')!)).toEqual(
			await zip.file('game.dat')!.async('uint8array')
		);
		expect(shell.calls.map((call) => call.split(' ')[0])).toEqual([
			'listen',
			'stageText',
			'write',
			'stage',
			'write',
			'remove',
			'remove',
			'unlisten'
		]);
		expect(shell.calls.filter((call) => call.startsWith('remove '))).toEqual([
			'remove /data/.staged.json',
			'remove /data/.staged.dat'
		]);
		expect(steps).toEqual([
			'Loading assets 0/6',
			'Loading assets 6/6',
			'Packaging 0/1',
			'Packaging 1/1',
			'Packaging 0/1',
			'Packaging 1/1',
			'Writing archive 1/2',
			'Writing archive 2/2'
		]);
	});
});

describe('projectHostExportDeps.stageStoryText', () => {
	/** What the text's bytes hold at each [offset, length]. */
	const valuesAt = (bytes: Uint8Array, spans: [number, number][] | undefined) =>
		(spans ?? []).map(([offset, length]) =>
			JSON.parse(new TextDecoder().decode(bytes.subarray(offset, offset + length)))
		);

	it("hands a small story's text over inline, as story.json holds it, with where its map records lie", async () => {
		const story = fixtureStory() as unknown as { maps: unknown[] };
		story.maps.push(null, { id: 'n', name: 'Next {"}] é', initialActions: [] }, [], story.maps[0]);
		const staged = await projectHostExportDeps.stageStoryText('game', story as unknown as Story);
		expect(staged).toEqual({
			storyText: JSON.stringify(story, null, 2),
			storyRecords: expect.any(Array)
		});
		const bytes = new TextEncoder().encode((staged as { storyText: string }).storyText);
		expect(valuesAt(bytes, staged.storyRecords)).toEqual([story.maps[0], story.maps[2], story.maps[0]]);
		expect(shellWrites).toEqual([]);
	});

	it("stages a larger story's text in the app's data folder, copied from the project's story file", async () => {
		const story = fixtureStory() as unknown as { storyDescription: string; maps: unknown[] };
		story.storyDescription = 'é'.repeat(600 * 1024);
		story.maps.push({ id: 'n', name: 'Next', initialActions: [] });
		const staged = await projectHostExportDeps.stageStoryText('game', story as unknown as Story);
		expect(staged).toEqual({
			storyTextFile: expect.stringMatching(/^\/data\/\.web-export-[0-9a-f-]{36}\.json$/),
			storyRecords: expect.any(Array)
		});
		expect(storyCopies).toEqual([
			{ folder: 'game', story, target: (staged as { storyTextFile: string }).storyTextFile }
		]);
		expect(shellWrites).toEqual([]);
		const text = new TextEncoder().encode(JSON.stringify(story, null, 2));
		expect(valuesAt(text, staged.storyRecords)).toEqual(story.maps);
	});

	it("hands a larger saved story over as the project's story file at its version, which is never removed", async () => {
		const story = fixtureStory() as unknown as { storyDescription: string; maps: unknown[] };
		story.storyDescription = 'é'.repeat(600 * 1024);
		storyCopies.length = 0;
		savedFile.value = { path: '/projects/game/story.json', version: '7-1' };
		try {
			const staged = await projectHostExportDeps.stageStoryText('game', story as unknown as Story);
			expect(staged).toEqual({
				storyTextFile: '/projects/game/story.json',
				storyTextVersion: '7-1',
				storyRecords: expect.any(Array)
			});
			expect(storyCopies).toEqual([]);
			const removed: string[] = [];
			await writeWebExportOnHost('/out/game.zip', 'game', story as unknown as Story, () => {}, {
				...projectHostExportDeps,
				collectUsedAssetRefs: () => [],
				assetFolder: async () => '/projects/game/assets',
				hasAssetFiles: async () => [],
				listenProgress: async () => () => {},
				removeStaged: async (path) => {
					removed.push(path);
				},
				writeExport: async (args) => {
					expect(args).toMatchObject({ storyTextFile: '/projects/game/story.json', storyTextVersion: '7-1' });
				}
			});
			expect(removed).toEqual([]);
		} finally {
			savedFile.value = null;
		}
	});
});

describe('base64Of', () => {
	it('gives what Node gives, across its pieces', () => {
		const bytes = Uint8Array.from({ length: 0x8000 * 2 + 5 }, (_, i) => (i * 131) % 256);
		expect(base64Of(bytes)).toBe(Buffer.from(bytes).toString('base64'));
		expect(base64Of(new Uint8Array())).toBe('');
	});
});

describe('rewrittenCopy', () => {
	it.each([
		['a plain value and key', { a: 'r.png', 'r.png': ['r.png', 'xr.png', 'r.png '] }, 'r.png'],
		['a quote and a dollar pattern', { a: 'q"$&$1.png', b: '"q"' }, 'q"$&$1.png'],
		['a backslash and a control character', { a: 'b\\\n.png', b: 'b\\\\.png' }, 'b\\\n.png'],
		['a non-ASCII name', { a: 'été.png', b: 'ete.png' }, 'été.png']
	])('rewrites exactly the strings equal to %s, keys included', (_case, document, reference) => {
		const copied = rewrittenCopy(document, new Map([[reference, 'game-assets/X']]));
		// The same as rewriting the JSON text token by token.
		const text = JSON.stringify(document).replace(/"[^"\\]*(?:\\.[^"\\]*)*"/g, (token) =>
			token === JSON.stringify(reference) ? '"game-assets/X"' : token
		);
		expect(copied).toEqual(JSON.parse(text));
		expect(JSON.stringify(copied)).toBe(text);
	});

	it('gives back what JSON would, and leaves the original alone', () => {
		const when = new Date(Date.UTC(2025, 0, 1));
		const document = {
			n: [1, -0, 1.5, NaN, Infinity, -Infinity],
			skipped: undefined,
			fn: () => 1,
			list: [undefined, () => 1, null, true, 'r'],
			when,
			boxed: [new String('r'), new Number(2), new Boolean(false)],
			nested: { deep: [{ r: 'r' }] }
		};
		const before = JSON.stringify(document);
		expect(rewrittenCopy(document, new Map())).toEqual(JSON.parse(before));
		expect(JSON.stringify(rewrittenCopy(document, new Map([['r', 'R']])))).toBe(
			before.replaceAll('"r"', '"R"')
		);
		expect(JSON.stringify(document)).toBe(before);
	});

	it.each([
		[
			'a cycle',
			() => {
				const a: Record<string, unknown> = {};
				a.self = { a };
				return a;
			}
		],
		['a big integer', () => ({ n: BigInt(1) })]
	])('refuses %s as JSON does', (_case, make) => {
		const document = make();
		expect(() => JSON.stringify(document)).toThrow(TypeError);
		expect(() => rewrittenCopy(document, new Map())).toThrow(TypeError);
	});

	it('copies an object used twice (not a cycle) twice', () => {
		const shared = { r: 'r' };
		expect(rewrittenCopy({ a: shared, b: [shared] }, new Map([['r', 'R']]))).toEqual({
			a: { R: 'R' },
			b: [{ R: 'R' }]
		});
	});
});

describe('serializeGameData', () => {
	it('serialises a story larger than the default buffer of the library', () => {
		const text = 'x'.repeat(18 * 1024 * 1024);
		const bytes = serializeGameData({ maps: [{ text }], n: 1 });
		expect(bytes.length).toBeGreaterThan(18 * 1024 * 1024);
		const back = deserialize(bytes);
		expect(back.maps[0].text.length).toBe(text.length);
		expect(back.n).toBe(1);
	});
});

describe('exportedAssetUrl', () => {
	it.each([
		[['asset-1-a.png'], 'game-assets/asset-1-a.png'],
		[['asset-1-%C3%A9t%C3%A9-%231.png'], 'game-assets/asset-1-%25C3%25A9t%25C3%25A9-%25231.png'],
		[['my image #1?.png'], 'game-assets/my%20image%20%231%3F.png'],
		[['anim', 'walk.png'], 'game-assets/anim/walk.png']
	])('addresses %j as %s, which a server decodes back to the entry', (segments, url) => {
		expect(exportedAssetUrl(segments)).toBe(url);
		expect(decodeURIComponent(url)).toBe('game-assets/' + segments.join('/'));
	});
});
