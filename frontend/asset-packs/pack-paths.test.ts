import { describe, expect, it } from 'vitest';
import {
	displayEntryName,
	normalizePackPath,
	packEntryNameProblem,
	packFileReference,
	sanitizeFileName,
	uniquePackPath
} from './pack-paths';

describe('pack file names', () => {
	it.each([
		['face.png', 'face.png'],
		['C:\\art\\Hero Sprite.png', 'Hero-Sprite.png'],
		['anim/k2j8x0qa-walk cycle (v2).png', 'k2j8x0qa-walk-cycle--v2-.png'],
		['///', 'file'],
		['', 'file'],
		['  spaced/name.png/  ', 'name.png'],
		['été.png', '-t-.png'],
		['../../etc/passwd', 'passwd']
	])('sanitizeFileName(%j) is %j', (reference, expected) => {
		expect(sanitizeFileName(reference)).toBe(expected);
	});

	it('uniquePackPath numbers later paths from 2, before the extension when there is one', () => {
		const used = new Set<string>();
		const take = (path: string) => uniquePackPath(path, used);
		expect(
			[
				'npcs/portraits/npc-1-face.png',
				'npcs/portraits/npc-1-face.png',
				'npcs/portraits/npc-1-face.png',
				'audio/a-beep',
				'audio/a-beep',
				'images/.hidden',
				'images/.hidden',
				'v1.2/sheet',
				'v1.2/sheet'
			].map(take)
		).toEqual([
			'npcs/portraits/npc-1-face.png',
			'npcs/portraits/npc-1-face-2.png',
			'npcs/portraits/npc-1-face-3.png',
			'audio/a-beep',
			'audio/a-beep-2',
			'images/.hidden',
			'images/.hidden-2',
			'v1.2/sheet',
			'v1.2/sheet-2'
		]);
		expect(used.size).toBe(9);
	});

	it('a path a later file would be numbered into is not handed out twice', () => {
		const used = new Set(['a/x.png', 'a/x-2.png']);
		expect(uniquePackPath('a/x.png', used)).toBe('a/x-3.png');
	});
});

describe('pack paths', () => {
	it.each([
		['images\\hero.png', 'images/hero.png'],
		['/images/hero.png', 'images/hero.png'],
		['//images/hero.png', 'images/hero.png'],
		['  images/hero.png ', 'images/hero.png'],
		['', '']
	])('normalizePackPath(%j) is %j', (text, expected) => {
		expect(normalizePackPath(text)).toBe(expected);
	});

	it.each([
		['images/image-1-hero.png', 'images/image-1-hero.png'],
		['images\\hero.png', 'images/hero.png'],
		['https://example.com/x.png', null],
		['HTTP://example.com/x.png', null],
		['file:///etc/passwd', null],
		['data:image/png;base64,AAAA', null],
		['blob:qm://localhost/1234', null],
		['javascript:alert(1)', null],
		['C:\\art\\x.png', null],
		['/etc/passwd', null],
		['\\\\server\\share\\x.png', null],
		['../outside.png', null],
		['images/../../outside.png', null],
		['images/a\u0000.png', null],
		['   ', null],
		[42, null]
	])('the reference %j names the pack file %j', (reference, expected) => {
		expect(packFileReference(reference)).toBe(expected);
	});

	it.each([
		['images/hero.png', 'images/hero.png', null],
		['/images/hero.png', '/images/hero.png', null],
		['images\\hero.png', 'images\\hero.png', null],
		['images/../pack.json', 'images/../pack.json', 'parent folder'],
		['../evil.png', '../evil.png', 'parent folder'],
		['C:/evil.png', 'C:/evil.png', 'drive'],
		['c:\\evil.png', 'c:\\evil.png', 'drive'],
		['a NUL', 'images/a\u0000.png', 'control character'],
		['a line break', 'images/a\n.png', 'control character'],
		['259 ASCII bytes in short segments', `images/${'a'.repeat(248)}.png`, null],
		['a segment of 255 ASCII bytes', `images/${'a'.repeat(251)}.png`, null],
		['a segment of 256 ASCII bytes', `images/${'a'.repeat(252)}.png`, 'too long'],
		['a folder segment of 256 bytes', `${'f'.repeat(256)}/a.png`, 'too long'],
		['a segment of 252 bytes of two-byte letters', `images/${'é'.repeat(124)}.png`, null],
		['a segment of 256 bytes of two-byte letters', `images/${'é'.repeat(126)}.png`, 'too long'],
		['a segment of 253 bytes of three-byte letters', `images/${'あ'.repeat(83)}.png`, null],
		['a segment of 256 bytes of three-byte letters', `images/${'あ'.repeat(84)}.png`, 'too long'],
		['many short segments past 1000 bytes', `${'folder/'.repeat(150)}a.png`, null]
	])('the entry name %s has the problem %j', (_label, name, problem) => {
		expect(packEntryNameProblem(name)).toBe(problem);
	});

	it('shows a hostile name on one short line', () => {
		expect(displayEntryName('a\u0000b\nc')).toBe('a?b?c');
		expect(Array.from(displayEntryName('x'.repeat(300)))).toHaveLength(80);
	});
});
