import { readFile, writeFile } from 'node:fs/promises';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { readFileVersion, setShellFetch } from '$shell/shell-api';
import { patchSteps, StoryFileWriter } from './story-file-writer';

const bytes = (text: string) => new TextEncoder().encode(text);
const piece = (char: string, length = 300) => bytes(char.repeat(length));

let fake: FakeShell;
let sent: { operation: string; size: number; status: number }[];

beforeEach(async () => {
	fake = await installFakeShell();
	sent = [];
	setShellFetch(async (input, init) => {
		const response = await fake.fetch(input, init);
		const size = init?.body instanceof Uint8Array ? init.body.byteLength : 0;
		sent.push({ operation: new URL(input).pathname.split('/').pop()!, size, status: response.status });
		return response;
	});
});

afterEach(() => fake.dispose());

describe('patch steps', () => {
	const [a, b, c, small] = [piece('a'), piece('b'), piece('c'), bytes(',\n')];
	const written = new Map([
		[a, 0],
		[b, 302],
		[c, 602]
	]);
	const cases: [string, Uint8Array[], unknown][] = [
		[
			'copies in a run merge',
			[a, small, b, c],
			[{ copy: 0, length: 300 }, { bytes: small }, { copy: 302, length: 600 }]
		],
		[
			'new pieces go as bytes',
			[c, piece('d'), a],
			[{ copy: 602, length: 300 }, { bytes: piece('d') }, { copy: 0, length: 300 }]
		],
		[
			'a repeated piece is copied each time',
			[a, a],
			[
				{ copy: 0, length: 300 },
				{ copy: 0, length: 300 }
			]
		],
		['nothing to copy: the whole file', [piece('x'), small], null],
		['short pieces are never named', [small, small], null]
	];
	it.each(cases)('%s', (_name, pieces, steps) => {
		expect(patchSteps(pieces, written)).toEqual(steps);
	});

	it('sends the whole file when the new bytes would not fit one request', () => {
		expect(patchSteps([a, new Uint8Array(16 * 1024 * 1024)], written)).toBeNull();
	});
});

describe('story file writes', () => {
	const path = () => `${fake.appLocalData}/story.json`;
	const write = (writer: StoryFileWriter, pieces: Uint8Array[]) =>
		writer.write(path(), { pieces, byteLength: pieces.reduce((sum, p) => sum + p.byteLength, 0) });
	const onDisk = async () => new TextDecoder().decode(await readFile(path()));

	it('writes the whole file first, then only what changed, and the whole file after a change by anyone else', async () => {
		const writer = new StoryFileWriter();
		const [a, b, c] = [piece('a', 4000), piece('b', 4000), piece('c', 4000)];
		await write(writer, [a, bytes('['), b, bytes(']'), c]);
		await write(writer, [a, bytes('['), piece('B', 10), bytes(']'), c]);
		expect(await onDisk()).toBe(`${'a'.repeat(4000)}[BBBBBBBBBB]${'c'.repeat(4000)}`);
		expect(sent.map(({ operation }) => operation)).toEqual(['write_file', 'patch_file']);
		expect(sent[1].size).toBeLessThan(200);

		// Another program replaces the file: the patch is refused and the whole file goes instead.
		await writeFile(path(), 'someone else');
		await write(writer, [a, bytes('!'), c]);
		expect(await onDisk()).toBe(`${'a'.repeat(4000)}!${'c'.repeat(4000)}`);
		expect(sent.slice(2).map(({ operation, status }) => `${operation} ${status}`)).toEqual([
			'patch_file 409',
			'write_file 200'
		]);
	});

	it('copies the story to another file as a patch of the saved one, whole when that no longer holds', async () => {
		const writer = new StoryFileWriter();
		const target = `${fake.appLocalData}/staged.json`;
		const fileBytes = (pieces: Uint8Array[]) => ({
			pieces,
			byteLength: pieces.reduce((sum, p) => sum + p.byteLength, 0)
		});
		const [a, b, c] = [piece('a', 4000), piece('b', 4000), piece('c', 4000)];
		// Nothing known of the story file yet: the copy goes whole.
		await writer.copy(path(), target, fileBytes([a, c]));
		await write(writer, [a, bytes('['), b, bytes(']'), c]);
		const saved = await onDisk();
		sent.length = 0;
		// An unsaved edit: only it crosses; the story file and what is known of it stay.
		await writer.copy(path(), target, fileBytes([a, bytes('['), piece('B', 10), bytes(']'), c]));
		expect(new TextDecoder().decode(await readFile(target))).toBe(
			`${'a'.repeat(4000)}[BBBBBBBBBB]${'c'.repeat(4000)}`
		);
		expect(await onDisk()).toBe(saved);
		await write(writer, [a, bytes('!'), c]);
		expect(sent.map(({ operation, status }) => `${operation} ${status}`)).toEqual([
			'patch_file 200',
			'patch_file 200'
		]);
		expect(sent[0].size).toBeLessThan(200);

		// The story file changed behind the writer's back: the copy goes whole.
		await writeFile(path(), 'someone else');
		sent.length = 0;
		await writer.copy(path(), target, fileBytes([a, bytes('?'), c]));
		expect(new TextDecoder().decode(await readFile(target))).toBe(`${'a'.repeat(4000)}?${'c'.repeat(4000)}`);
		expect(sent.map(({ operation, status }) => `${operation} ${status}`)).toEqual([
			'patch_file 409',
			'write_file 200'
		]);
		expect(await onDisk()).toBe('someone else');
	});

	it('knows the version of a file that holds the story as it is, written or read, and no other', async () => {
		const fileBytes = (pieces: Uint8Array[]) => ({
			pieces,
			byteLength: pieces.reduce((sum, p) => sum + p.byteLength, 0)
		});
		const [a, b] = [piece('a', 1000), piece('b', 1000)];
		const written = new StoryFileWriter();
		expect(await written.savedVersion(path(), fileBytes([a, bytes(','), b]))).toBeNull();
		await write(written, [a, bytes(','), b]);
		const version = (await readFileVersion(path())).version;
		// The pieces written, or pieces of the same bytes (a map serialised again).
		expect(await written.savedVersion(path(), fileBytes([a, bytes(','), b]))).toBe(version);
		expect(await written.savedVersion(path(), fileBytes([a, bytes(','), piece('b', 1000)]))).toBe(version);
		expect(await written.savedVersion(path(), fileBytes([a, bytes(';'), b]))).toBeNull();
		expect(await written.savedVersion(path(), fileBytes([a, bytes(','), piece('c', 1000)]))).toBeNull();
		expect(await written.savedVersion(path(), fileBytes([a, bytes(',')]))).toBeNull();

		// A file as read: exactly the pieces, or with more after them, or an edited map.
		for (const [onDiskText, known] of [
			[`${'a'.repeat(1000)},${'b'.repeat(1000)}`, true],
			[`${'a'.repeat(1000)},${'b'.repeat(1000)}\n`, false],
			[`${'a'.repeat(1000)},${'B'.repeat(1000)}`, false]
		] as const) {
			await writeFile(path(), onDiskText);
			const read = await readFileVersion(path());
			const reader = new StoryFileWriter();
			reader.noteRead(path(), read.version, read.bytes);
			expect(await reader.savedVersion(path(), fileBytes([a, bytes(','), b])), onDiskText).toBe(
				known ? read.version : null
			);
		}
	});

	it('writes the whole file after a failed write, and forgets a moved folder', async () => {
		const writer = new StoryFileWriter();
		const [a, b] = [piece('a', 1000), piece('b', 1000)];
		await write(writer, [a, b]);
		fake.failNext('plugin:fs|write_file', 'disk full');
		await expect(write(writer, [a, piece('x')])).rejects.toBe('disk full');
		await write(writer, [a, b]);
		await write(writer, [b, a]);
		writer.forget(fake.appLocalData);
		await write(writer, [b, a]);
		expect(sent.map(({ operation }) => operation)).toEqual([
			'write_file',
			'patch_file',
			'write_file',
			'patch_file',
			'write_file'
		]);
		expect(await onDisk()).toBe('b'.repeat(1000) + 'a'.repeat(1000));
	});

	it('takes from the file as read the pieces it holds, before or at the first save', async () => {
		const [a, b, c, sep] = [piece('a', 1000), piece('b', 1000), piece('c', 1000), bytes(',\n')];
		const text = (...parts: string[]) => parts.join('');
		const [A, B, C] = ['a', 'b', 'c'].map((char) => char.repeat(1000));
		// The file as opened, the pieces of the story then, and which of them a save copies.
		const cases: [string, string, Uint8Array[], number][] = [
			['the same bytes', text(A, ',\n', B, ',\n', C), [a, sep, b, sep, c], 3],
			[
				'a map edited since: found around it',
				text(A, ',\n', 'B'.repeat(1500), ',\n', C),
				[a, sep, b, sep, c],
				2
			],
			['a shorter map edited since', text(A, ',\n', 'B'.repeat(10), ',\n', C), [a, sep, b, sep, c], 2],
			['a file written otherwise', text(A, ' ,\n', B).toUpperCase(), [a, sep, b], 0]
		];
		for (const [name, onDiskText, pieces, copied] of cases) {
			for (const when of ['adopted', 'at the first save', 'while the save begins']) {
				await writeFile(path(), onDiskText);
				const writer = new StoryFileWriter();
				const read = await readFileVersion(path());
				writer.noteRead(`${path()}.other`, read.version, read.bytes);
				expect(await writer.adopt(path(), { pieces, byteLength: 0 }), name).toBe(false);
				writer.noteRead(path(), read.version, read.bytes);
				if (when === 'adopted')
					expect(await writer.adopt(path(), { pieces, byteLength: 0 }), name).toBe(copied > 0);
				// The background search still runs when the first save comes: the save shares it.
				const adopting =
					when === 'while the save begins' ? writer.adopt(path(), { pieces, byteLength: 0 }) : null;
				sent.length = 0;
				// The save itself: the story as it is now (with the edited map).
				await write(writer, pieces);
				await adopting;
				expect(
					sent.map(({ operation }) => operation),
					`${name}, ${when}`
				).toEqual([copied > 0 ? 'patch_file' : 'write_file']);
				const literal = sent[0].size - (copied > 0 ? 8 + 17 * pieces.length : 0);
				expect(literal, `${name}, ${when}`).toBeLessThanOrEqual((pieces.length - copied) * 1000 + 4);
				expect(await onDisk(), `${name}, ${when}`).toBe(
					pieces.map((p) => new TextDecoder().decode(p)).join('')
				);
			}
		}
	});
});
