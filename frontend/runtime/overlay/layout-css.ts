/**
 * Layout records of the story → CSS declarations for the dialogue and choices boxes.
 *
 * Colours, font families and image URLs come from the story file, so every value is validated or
 * escaped before it is written into a declaration: whatever a value holds (quotes, brackets,
 * semicolons, braces), it cannot end its declaration and start another one.
 */
import type { LayoutBackground, LayoutTextStyles } from '$model';

/** Which box a background is drawn for; the two have different fallback frames. */
export type LayoutBox = 'dialogue' | 'choices';

const fallbackFrames: Record<LayoutBox, string[]> = {
	dialogue: ['background-color: #000000;', 'border: 0.4cqw solid #FFFFFF;', 'border-radius: 1.2cqw;'],
	choices: ['background-color: #000000;', 'border: 2px solid #FFFFFF;', 'border-radius: 6px;']
};

/** A finite number, else the fallback. */
export function cssNumber(value: unknown, fallback: number): number {
	const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
	return typeof number === 'number' && Number.isFinite(number) ? number : fallback;
}

const colorPattern =
	/^(#[0-9a-f]{3,8}|[a-z]+|(rgb|rgba|hsl|hsla|hwb|lab|lch|oklab|oklch)\([-+0-9a-z.,%/\s]*\))$/i;

/** A colour value that can only be a colour: hex, a keyword or a colour function; else the fallback. */
export function cssColor(value: unknown, fallback: string): string {
	if (typeof value !== 'string') return fallback;
	const color = value.trim();
	return colorPattern.test(color) ? color : fallback;
}

const genericFamilies = new Set([
	'serif',
	'sans-serif',
	'monospace',
	'cursive',
	'fantasy',
	'system-ui',
	'ui-serif',
	'ui-sans-serif',
	'ui-monospace',
	'ui-rounded',
	'math',
	'emoji',
	'fangsong',
	'inherit',
	'initial',
	'unset'
]);

/** A CSS string literal in double quotes holding exactly `text`. */
export function cssString(text: string): string {
	let out = '"';
	for (const char of text) {
		if (char === '"' || char === '\\') out += '\\' + char;
		else if (char === '\n' || char === '\r' || char === '\f' || char.charCodeAt(0) < 0x20 || char === '\x7f')
			out += '\\' + char.codePointAt(0)!.toString(16) + ' ';
		else out += char;
	}
	return out + '"';
}

function splitFamilies(list: string): string[] {
	const names: string[] = [];
	let current = '';
	let quote = '';
	for (const char of list) {
		if (quote) {
			if (char === quote) quote = '';
			else current += char;
		} else if ((char === '"' || char === "'") && current.trim() === '') {
			// A quoted name; a quote inside a name is part of it.
			quote = char;
			current = '';
		} else if (char === ',') {
			names.push(current);
			current = '';
		} else current += char;
	}
	names.push(current);
	return names.map((name) => name.trim().replace(/\s+/g, ' ')).filter((name) => name !== '');
}

/**
 * A font-family list in which every name is a generic family or a quoted string, so a name that
 * holds quotes, brackets or semicolons stays a name.
 */
export function cssFontFamily(value: unknown, fallback = 'sans-serif'): string {
	const names = typeof value === 'string' ? splitFamilies(value) : [];
	if (names.length === 0) return fallback;
	return names
		.map((name) => (genericFamilies.has(name.toLowerCase()) ? name.toLowerCase() : cssString(name)))
		.join(', ');
}

/** `url('…')` of a URL, escaped so that it cannot leave the function. */
export function cssUrl(url: string): string {
	let out = "url('";
	for (const char of url) {
		if (char === "'" || char === '\\') out += '\\' + char;
		else if (char === '\n' || char === '\r' || char === '\f' || char.charCodeAt(0) < 0x20 || char === '\x7f')
			out += '\\' + char.codePointAt(0)!.toString(16) + ' ';
		else out += char;
	}
	return out + "')";
}

const alignments = new Set(['left', 'right', 'center', 'justify', 'start', 'end']);
const repeats = new Set(['stretch', 'repeat', 'round', 'space']);

function cssRepeat(value: unknown): string {
	const words = typeof value === 'string' ? value.trim().toLowerCase().split(/\s+/) : [];
	return words.length >= 1 && words.length <= 2 && words.every((word) => repeats.has(word))
		? words.join(' ')
		: 'stretch';
}

/**
 * The background of a layout as CSS declarations. A nine-slice background is drawn from `url`
 * (its image resolved by the caller); while there is none, the box's fallback frame is drawn.
 */
export function layoutBackgroundCss(
	background: LayoutBackground | null | undefined,
	url: string | null | undefined,
	box: LayoutBox
): string[] {
	if (background?.type === 'plain') {
		return [
			`background-color: ${cssColor(background.backgroundColor, 'transparent')};`,
			`border: ${cssNumber(background.borderWidth, 0)}px solid ${cssColor(background.borderColor, 'transparent')};`,
			`border-radius: ${cssNumber(background.borderRadius, 0)}px;`
		];
	}
	if (background?.type !== 'nine-slice' || !url) return [...fallbackFrames[box]];
	const slice = background.slice ?? { top: 0, right: 0, bottom: 0, left: 0 };
	const [top, right, bottom, left] = [slice.top, slice.right, slice.bottom, slice.left].map((side) =>
		Math.max(0, cssNumber(side, 0))
	);
	return [
		'background-color: transparent;',
		'border-style: solid;',
		`border-width: ${top}px ${right}px ${bottom}px ${left}px;`,
		`border-image-source: ${cssUrl(url)};`,
		`border-image-slice: ${top} ${right} ${bottom} ${left} fill;`,
		`border-image-width: ${top} ${right} ${bottom} ${left};`,
		`border-image-repeat: ${cssRepeat(background.repeat)};`
	];
}

/** The text style of a layout: the font size is a tenth of `fontSize` in cqw (46 → 4.6cqw). */
export function layoutTextCss(styles: LayoutTextStyles | null | undefined): string {
	const textAlign = typeof styles?.textAlign === 'string' ? styles.textAlign.trim().toLowerCase() : '';
	return [
		`font-family: ${cssFontFamily(styles?.fontFamily)};`,
		`font-size: ${cssNumber(styles?.fontSize, 46) / 10}cqw;`,
		`font-weight: ${cssNumber(styles?.fontWeight, 400)};`,
		`color: ${cssColor(styles?.color, '#FFFFFF')};`,
		`text-align: ${alignments.has(textAlign) ? textAlign : 'left'};`
	].join(' ');
}

/** Whether a background needs an image resolved, and which reference. */
export function nineSliceSource(background: LayoutBackground | null | undefined): string | null {
	return background?.type === 'nine-slice' && typeof background.src === 'string' && background.src !== ''
		? background.src
		: null;
}
