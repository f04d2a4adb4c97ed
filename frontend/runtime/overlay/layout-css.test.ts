import { describe, expect, it } from 'vitest';
import { createLayoutBackground, type LayoutBackground, type NineSliceLayoutBackground } from '$model';
import { layoutBackgroundCss, layoutTextCss } from './layout-css';

const nineSlice: NineSliceLayoutBackground = {
	type: 'nine-slice',
	src: 'asset-abc-frame.png',
	slice: { top: 8, right: 12, bottom: 10, left: 6 },
	repeat: 'repeat'
};

/** Splits CSS text into declarations the way a CSS parser does: `;` ends one only outside strings, parentheses and escapes. */
function declarations(css: string): [string, string][] {
	const result: [string, string][] = [];
	let current = '';
	let quote = '';
	let depth = 0;
	for (let i = 0; i < css.length; i++) {
		const char = css[i];
		if (char === '\\') {
			current += char + (css[i + 1] ?? '');
			i++;
			continue;
		}
		if (quote) {
			if (char === quote) quote = '';
		} else if (char === '"' || char === "'") quote = char;
		else if (char === '(') depth++;
		else if (char === ')') depth = Math.max(0, depth - 1);
		else if (char === ';' && depth === 0) {
			result.push(split(current));
			current = '';
			continue;
		}
		current += char;
	}
	if (current.trim()) result.push(split(current));
	return result;
}
function split(declaration: string): [string, string] {
	const colon = declaration.indexOf(':');
	return [declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim()];
}
const names = (css: string) => declarations(css).map(([name]) => name);

describe('layout background css', () => {
	it.each([
		[
			'plain, dialogue',
			createLayoutBackground(),
			null,
			'dialogue',
			['background-color: #000000;', 'border: 2px solid #FFFFFF;', 'border-radius: 6px;']
		],
		[
			'plain ignores a url',
			{ ...createLayoutBackground(), backgroundColor: 'rgba(0, 0, 0, 0.5)', borderWidth: 0 },
			'x.png',
			'choices',
			['background-color: rgba(0, 0, 0, 0.5);', 'border: 0px solid #FFFFFF;', 'border-radius: 6px;']
		],
		[
			'nine-slice not resolved, dialogue',
			nineSlice,
			null,
			'dialogue',
			['background-color: #000000;', 'border: 0.4cqw solid #FFFFFF;', 'border-radius: 1.2cqw;']
		],
		[
			'nine-slice not resolved, choices',
			nineSlice,
			'',
			'choices',
			['background-color: #000000;', 'border: 2px solid #FFFFFF;', 'border-radius: 6px;']
		],
		[
			'no background at all',
			undefined,
			null,
			'choices',
			['background-color: #000000;', 'border: 2px solid #FFFFFF;', 'border-radius: 6px;']
		],
		[
			'nine-slice resolved',
			nineSlice,
			'blob:http://127.0.0.1/frame',
			'dialogue',
			[
				'background-color: transparent;',
				'border-style: solid;',
				'border-width: 8px 12px 10px 6px;',
				"border-image-source: url('blob:http://127.0.0.1/frame');",
				'border-image-slice: 8 12 10 6 fill;',
				'border-image-width: 8 12 10 6;',
				'border-image-repeat: repeat;'
			]
		]
	] as [string, LayoutBackground | undefined, string | null, 'dialogue' | 'choices', string[]][])(
		'%s',
		(_, background, url, box, expected) => {
			expect(layoutBackgroundCss(background, url, box)).toEqual(expected);
		}
	);

	it('is the same for both boxes once the nine-slice image is resolved', () => {
		expect(layoutBackgroundCss(nineSlice, 'a.png', 'choices')).toEqual(
			layoutBackgroundCss(nineSlice, 'a.png', 'dialogue')
		);
	});

	it('keeps hostile colours and urls inside their own declarations', () => {
		const hostile = "x'); background: url(evil.png); --a: ('";
		const plain = layoutBackgroundCss(
			{
				...createLayoutBackground(),
				backgroundColor: 'red; background-image: url(evil.png)',
				borderColor: '#fff} body {x:y'
			},
			null,
			'dialogue'
		).join(' ');
		expect(names(plain)).toEqual(['background-color', 'border', 'border-radius']);
		expect(plain).not.toContain('evil');

		const image = layoutBackgroundCss(
			{ ...nineSlice, repeat: 'round; color: red' as 'repeat' },
			hostile,
			'dialogue'
		).join(' ');
		expect(names(image)).toEqual([
			'background-color',
			'border-style',
			'border-width',
			'border-image-source',
			'border-image-slice',
			'border-image-width',
			'border-image-repeat'
		]);
		expect(declarations(image)[3][1]).toBe(`url('x\\'); background: url(evil.png); --a: (\\'')`);
		expect(declarations(image)[6][1]).toBe('stretch');
	});
});

describe('layout text css', () => {
	const base = {
		fontFamily: 'sans-serif',
		fontSize: 46,
		fontWeight: 500,
		color: '#FFFFFF',
		textAlign: 'center'
	};

	it('writes the font size as a tenth of its value in cqw', () => {
		expect(layoutTextCss(base)).toBe(
			'font-family: sans-serif; font-size: 4.6cqw; font-weight: 500; color: #FFFFFF; text-align: center;'
		);
	});

	it.each([
		['a family list', 'Inter, "Noto Sans", serif', '"Inter", "Noto Sans", serif'],
		['a name breaking out', 'Evil"; color: red; x: "', '"Evil\\"; color: red; x: \\""'],
		['a quoted name breaking out', '"Evil"; color: red', '"Evil; color: red"'],
		['a quote inside a name', 'O\'Brien"s } body {', '"O\'Brien\\"s } body {"'],
		['a name with a backslash and a line break', 'a\\b\nc', '"a\\\\b c"'],
		['an empty name', '  ', 'sans-serif']
	])('quotes every family name: %s', (_, fontFamily, expected) => {
		const css = layoutTextCss({ ...base, fontFamily });
		expect(names(css)).toEqual(['font-family', 'font-size', 'font-weight', 'color', 'text-align']);
		expect(declarations(css)[0][1]).toBe(expected);
	});

	it('replaces a colour, weight or alignment that is not one', () => {
		const css = layoutTextCss({
			...base,
			color: 'red; font-size: 99px',
			fontWeight: 'bold; x: y' as unknown as number,
			textAlign: 'left; color: red'
		});
		expect(declarations(css)).toEqual([
			['font-family', 'sans-serif'],
			['font-size', '4.6cqw'],
			['font-weight', '400'],
			['color', '#FFFFFF'],
			['text-align', 'left']
		]);
	});
});
