import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DialogueLayout } from '$model';
import { pngFrom } from '../../scripts/lib/pixels.mjs';
import { startSession, type E2eSession } from './browser';
import { testPageRoot } from './test-pages/roots';

interface Harness {
	view: 'dialogue' | 'choices';
	layout: DialogueLayout;
	name: string;
	portrait: unknown;
	prompt: string;
	choices: { text: string; choiceId: string }[];
	selectedIndex: number;
	width: number;
	height: number;
	interactive: boolean;
	showCaret: boolean;
	typing: boolean;
	text: string;
	fullText: string;
	calls: string[];
	page(text: string, typing?: boolean): void;
	type(count: number): number;
	flush(): void;
}
type Part = { start: number; end: number };

let session: E2eSession;
let root = '';
beforeAll(async () => {
	root = testPageRoot('overlay-page');
	session = await startSession(root);
}, 120_000);
afterAll(async () => {
	await session?.close();
});

async function open(query = '') {
	const opened = await session.newPage();
	await opened.page.goto(`${session.baseUrl}/index.html${query}`);
	await opened.page.waitForFunction(() => (window as unknown as { qmReady?: boolean }).qmReady === true);
	// The box learns its size from a resize observer, which reports in a rendering step: after two
	// frames it has, and a page shown now is split at the box's real size.
	await opened.page.evaluate(
		() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))
	);
	return opened;
}

/** Runs `body` with the page's harness. */
function run<T, A = undefined>(page: Page, body: (qm: Harness, arg: A) => T, arg?: A): Promise<T> {
	return page.evaluate(
		([source, value]) => {
			const qm = (window as unknown as { qm: Harness }).qm;
			return new Function('qm', 'arg', `return (${source})(qm, arg);`)(qm, value);
		},
		[body.toString(), arg] as const
	) as Promise<T>;
}

const shown = (page: Page) => page.locator('.dialogue-text').textContent();
const indicatorShown = (page: Page) => page.locator('.advance-indicator').isVisible();
/** The parts of a text as the box would split it at its current size, measured in the page. */
const partsOf = (page: Page, text: string) =>
	page.evaluate(
		async (value) =>
			(await (window as unknown as { qmPaginate(t: string): Promise<{ parts: Part[] }> }).qmPaginate(value))
				.parts,
		text
	);
/** Waits until the box has split its page (it waits for the page's fonts first). */
const paged = (page: Page) => page.locator('.dialogue-text-area:not([aria-busy])').waitFor();
/** Whether the shown paragraph fits its text area. */
const paragraphFits = (page: Page) =>
	page.evaluate(() => {
		const area = document.querySelector('.dialogue-text-area')!;
		const paragraph = document.querySelector('.dialogue-text')!;
		return (
			paragraph.getBoundingClientRect().bottom <=
			area.getBoundingClientRect().bottom - parseFloat(getComputedStyle(area).paddingBottom) + 0.5
		);
	});

const words = (count: number) =>
	Array.from(
		{ length: count },
		(_, index) => ['river', 'lantern', 'quiet', 'harbour', 'amber', 'stone'][index % 6]
	).join(' ');

describe('dialogue box paging', () => {
	it('a page that fits is one part and shows the indicator only when asked, once typed', async () => {
		const { page, context, errors } = await open();
		await run(page, (qm) => qm.page('Hello there, traveller.'));
		expect(await partsOf(page, 'Hello there, traveller.')).toHaveLength(1);
		await run(page, (qm) => {
			qm.showCaret = true;
			qm.type(5);
		});
		expect(await shown(page)).toBe('Hello');
		expect(await indicatorShown(page)).toBe(false);
		await run(page, (qm) => qm.type(100));
		expect(await shown(page)).toBe('Hello there, traveller.');
		expect(await indicatorShown(page)).toBe(true);
		await run(page, (qm) => {
			qm.showCaret = false;
			qm.flush();
		});
		expect(await indicatorShown(page)).toBe(false);
		await page.keyboard.press('Enter');
		expect(await run(page, (qm) => qm.calls)).toEqual(['advance']);
		expect(errors).toEqual([]);
		await context.close();
	});

	it('a page twice the box high pauses at a word boundary, and advancing shows and types the next part', async () => {
		const { page, context } = await open();
		const text = words(18);
		const parts = await partsOf(page, text);
		expect(parts.length).toBe(2);
		const [first, second] = parts;
		expect(text[first.end]).toBe(' ');
		expect(text[first.end - 1]).not.toBe(' ');

		await run(page, (qm, value) => qm.page(value), text);
		const typed = await run(page, (qm) => qm.type(1000));
		expect(typed).toBe(first.end);
		expect(await run(page, (qm) => qm.calls)).toEqual(['pause']);
		expect(await shown(page)).toBe(text.slice(0, first.end));
		expect(await indicatorShown(page)).toBe(true);
		expect(await paragraphFits(page)).toBe(true);
		await page.screenshot({ path: '/tmp/qm-dialogue-part-1.png' });

		await page.keyboard.press('Enter');
		expect(await run(page, (qm) => qm.calls)).toEqual(['pause', 'resume']);
		expect(await shown(page)).toBe('');
		// A web font arriving (a glyph subset) measures again but keeps the reader on this part.
		await page.evaluate(() => document.fonts.dispatchEvent(new Event('loadingdone')));
		await run(page, (qm) => qm.type(1000));
		expect(await shown(page)).toBe(text.slice(second.start));
		expect(await indicatorShown(page)).toBe(false);
		await page.locator('.dialogue-button').click();
		expect(await run(page, (qm) => qm.calls)).toEqual(['pause', 'resume', 'advance']);
		await context.close();
	});

	it('advancing while the first part types reveals only that part', async () => {
		const { page, context } = await open();
		const text = words(40);
		const [first, second] = await partsOf(page, text);
		await run(page, (qm, value) => qm.page(value), text);
		await run(page, (qm) => qm.type(7));
		// The box may hold focus after a click: Enter must still advance once only.
		await page.locator('.dialogue-button').focus();
		await page.keyboard.press('Enter');
		expect(await run(page, (qm) => qm.calls)).toEqual([`reveal:${first.end}`]);
		expect(await run(page, (qm) => qm.text)).toBe(text.slice(0, first.end));
		expect(await shown(page)).toBe(text.slice(0, first.end));
		expect(await indicatorShown(page)).toBe(true);

		await page.keyboard.press('z');
		expect(await run(page, (qm) => qm.calls)).toEqual([`reveal:${first.end}`, 'resume']);
		await run(page, (qm) => qm.type(1000));
		expect(await shown(page)).toBe(text.slice(second.start, second.end));
		await context.close();
	});

	it.each([
		['the box', 46, 12, true],
		['the box, in letters taller than the box', 1200, 1, false]
	])(
		'a single word wider than %s is cut between characters, at least one per part',
		async (_, fontSize, repeat, fitsLines) => {
			const { page, context } = await open();
			const word = 'Pneumonoultramicroscopicsilicovolcanoconiosis'.repeat(repeat);
			await page.evaluate((size) => {
				const qm = (
					window as unknown as { qm: { layout: { textBox: { textStyles: { fontSize: number } } } } }
				).qm;
				qm.layout.textBox.textStyles.fontSize = size;
			}, fontSize);
			await run(page, (qm, value) => qm.page(value, false), word);
			await paged(page);
			const seen: string[] = [];
			for (let i = 0; i < 600; i++) {
				seen.push((await shown(page)) ?? '');
				if (fitsLines) expect(await paragraphFits(page)).toBe(true);
				await page.keyboard.press('Enter');
				if ((await run(page, (qm) => qm.calls)).includes('advance')) break;
			}
			expect(seen.length).toBeGreaterThan(1);
			expect(seen.every((part) => part.length >= 1)).toBe(true);
			expect(seen.join('')).toBe(word);
			await context.close();
		}
	);

	it('a page shown before its web font has arrived is split once, after it: the reader is never sent back', async () => {
		const { page, context } = await open();
		// The font file is held back until the test lets it through.
		let release = () => {};
		const held = new Promise<void>((resolve) => (release = resolve));
		await page.route('**/*.woff2', async (route) => {
			await held;
			await route.continue();
		});
		const word = 'Pneumonoultramicroscopicsilicovolcanoconiosis'.repeat(12);
		await run(page, (qm, value) => qm.page(value, false), word);
		const seen: string[] = [(await shown(page)) ?? ''];
		await page.keyboard.press('Enter');
		seen.push((await shown(page)) ?? '');
		expect(await run(page, (qm) => qm.calls)).toEqual([]);
		release();
		await page.evaluate(() => document.fonts.load('46px "Inter Variable"', 'P'));
		await paged(page);
		for (let i = 0; i < 100; i++) {
			seen.push((await shown(page)) ?? '');
			expect(await paragraphFits(page)).toBe(true);
			await page.keyboard.press('Enter');
			if ((await run(page, (qm) => qm.calls)).includes('advance')) break;
		}
		// Nothing is shown while the box waits; then each part once, in order.
		expect(seen.slice(0, 2)).toEqual(['', '']);
		expect(seen.slice(2).every((part) => part.length >= 1)).toBe(true);
		expect(seen.join('')).toBe(word);
		expect(await partsOf(page, word)).toHaveLength(seen.length - 2);
		await context.close();
	});

	it('a resize splits the page again and starts at its first part', async () => {
		const { page, context } = await open();
		const text = words(60);
		const before = await partsOf(page, text);
		await run(page, (qm, value) => qm.page(value, false), text);
		await page.keyboard.press('Enter');
		expect(await shown(page)).toBe(text.slice(before[1].start, before[1].end));

		await run(page, (qm) => {
			qm.width = 1200;
			qm.height = 700;
			qm.flush();
		});
		// The box splits again once its resize observer reports the new size, in a later frame.
		const after = await partsOf(page, text);
		expect(after.length).toBeLessThan(before.length);
		await expect.poll(() => shown(page)).toBe(text.slice(0, after[0].end));
		expect(await paragraphFits(page)).toBe(true);
		await context.close();
	});

	it('a resize while paused at the end of a part types on to the end of the new first part', async () => {
		const { page, context } = await open();
		const text = words(40);
		const [first] = await partsOf(page, text);
		await run(page, (qm, value) => qm.page(value), text);
		expect(await run(page, (qm) => qm.type(1000))).toBe(first.end);
		await run(page, (qm) => {
			qm.width = 1200;
			qm.height = 700;
			qm.flush();
		});
		await expect.poll(() => run(page, (qm) => qm.calls)).toEqual(['pause', 'resume']);
		const [larger] = await partsOf(page, text);
		expect(larger.end).toBeGreaterThan(first.end);
		expect(await run(page, (qm) => qm.type(1000))).toBe(Math.min(larger.end, text.length));
		expect(await shown(page)).toBe(text.slice(0, larger.end));
		await context.close();
	});

	it('when not interactive the box is disabled and keys do nothing', async () => {
		const { page, context } = await open();
		const text = words(60);
		await run(
			page,
			(qm, value) => {
				qm.interactive = false;
				qm.page(value, false);
			},
			text
		);
		// The page waits for its font before it is split: what it shows until then is no part.
		await paged(page);
		const first = await shown(page);
		expect(first).toBe(text.slice(0, (await partsOf(page, text))[0].end));
		expect(await page.locator('.dialogue-button').isDisabled()).toBe(true);
		await page.keyboard.press('Enter');
		await page.keyboard.press('z');
		await page.locator('.dialogue-text-area').click({ force: true });
		expect(await shown(page)).toBe(first);
		expect(await run(page, (qm) => qm.calls)).toEqual([]);
		// Keys the box ignores keep their default.
		expect(
			await page.evaluate(() => {
				const event = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
				window.dispatchEvent(event);
				return event.defaultPrevented;
			})
		).toBe(false);
		await context.close();
	});

	it('joining the parts with the white space between them gives back the page', async () => {
		const { page, context } = await open();
		await run(page, (qm) => {
			qm.width = 420;
			qm.height = 300;
			qm.page('x', false);
		});
		const texts = [
			'Antidisestablishmentarianism '.repeat(20),
			words(30) + ' ' + 'Incomprehensibilities'.repeat(8) + ' end',
			'😀🐉🎲 '.repeat(25) + '𝒜𝒷𝒸𝒹'.repeat(40),
			'many     spaces   between     words   '.repeat(8),
			'line one\nline two\n\n\nline five\r\n' + 'after the breaks '.repeat(10),
			'   leading and trailing   ' + words(30) + '   '
		];
		for (const text of texts) {
			const parts = await partsOf(page, text);
			expect(parts.length, text).toBeGreaterThan(1);
			let joined = text.slice(0, parts[0].start);
			parts.forEach((part, index) => {
				expect(part.end).toBeGreaterThan(part.start);
				joined += text.slice(part.start, part.end);
				const gap = text.slice(part.end, parts[index + 1]?.start ?? text.length);
				expect(gap.trim()).toBe('');
				joined += gap;
				// No part begins or ends inside a surrogate pair.
				expect(text.slice(part.start, part.end).isWellFormed()).toBe(true);
			});
			expect(joined).toBe(text);
		}
		await context.close();
	});
});

/** A 30 × 30 PNG with a 10 px gold border around blue: a nine-slice frame, and a portrait. */
const pixelPng =
	'data:image/png;base64,' +
	Buffer.from(
		pngFrom(30, 30, (x: number, y: number) =>
			x < 10 || y < 10 || x >= 20 || y >= 20 ? [230, 180, 40, 255] : [30, 40, 120, 255]
		)
	).toString('base64');

describe('layouts drawn', () => {
	it('a nine-slice frame is drawn from its image, with the fallback frame while the image cannot be found', async () => {
		const resolved = await open();
		await run(
			resolved.page,
			(qm, src) => {
				Object.assign(qm.layout.textBox, {
					background: {
						type: 'nine-slice',
						src,
						slice: { top: 10, right: 10, bottom: 10, left: 10 },
						repeat: 'stretch'
					}
				});
				qm.page('Framed.', false);
			},
			pixelPng
		);
		const button = resolved.page.locator('.dialogue-button');
		await expect
			.poll(() => button.evaluate((el) => getComputedStyle(el).borderImageSource))
			.toContain('data:image/png');
		expect(await button.evaluate((el) => getComputedStyle(el).borderTopWidth)).toBe('10px');

		// With a project open the reference is one of its assets; none answers here.
		const missing = await open('?folder=project-1');
		await run(missing.page, (qm) => {
			Object.assign(qm.layout.textBox, {
				background: {
					type: 'nine-slice',
					src: 'frame-missing.png',
					slice: { top: 10, right: 10, bottom: 10, left: 10 },
					repeat: 'stretch'
				}
			});
			qm.page('Framed.', false);
		});
		const fallback = missing.page.locator('.dialogue-button');
		const style = await fallback.evaluate((el) => {
			const computed = getComputedStyle(el);
			return [computed.borderImageSource, computed.borderTopColor, computed.backgroundColor];
		});
		expect(style).toEqual(['none', 'rgb(255, 255, 255)', 'rgb(0, 0, 0)']);
		await resolved.context.close();
		await missing.context.close();
	});

	it('hostile colours, fonts and image references stay inside their own declarations', async () => {
		const { page, context } = await open();
		await run(page, (qm) => {
			const styles = qm.layout.textBox.textStyles;
			styles.fontFamily = 'Inter"; color: rgb(255, 0, 0); font-size: 1px; x: "';
			styles.color = 'blue; background: rgb(255, 0, 0)';
			Object.assign(qm.layout.nameBox.background, {
				backgroundColor: '#123456; border-left: 40px solid red'
			});
			qm.name = 'Mallory';
			qm.page('Quotes " and \' and ); } stay text.', false);
		});
		const paragraph = page.locator('.dialogue-text');
		const computed = await paragraph.evaluate((el) => {
			const style = getComputedStyle(el);
			return {
				color: style.color,
				background: style.backgroundColor,
				family: style.fontFamily,
				size: parseFloat(style.fontSize)
			};
		});
		expect(computed.color).toBe('rgb(255, 255, 255)');
		expect(computed.background).toBe('rgba(0, 0, 0, 0)');
		expect(computed.size).toBeGreaterThan(20);
		// The whole hostile text is a family name (split at its commas like any list).
		expect(computed.family).toContain('"Inter\\"; color: rgb(255"');
		expect(await paragraph.textContent()).toBe('Quotes " and \' and ); } stay text.');
		expect(await page.locator('.name-box').evaluate((el) => getComputedStyle(el).borderLeftWidth)).toBe(
			'2px'
		);
		await context.close();
	});

	it('portraits are drawn in the box, full above and full below, on either side', async () => {
		const { page, context } = await open();
		const boxes: Record<string, { portrait: DOMRect; text: DOMRect; box: DOMRect }> = {};
		for (const [style, vertical, side] of [
			['box', 'above', 'left'],
			['box', 'above', 'right'],
			['full', 'above', 'left'],
			['full', 'below', 'right']
		]) {
			await run(
				page,
				(qm, arg) => {
					const [style, vertical, side, src] = arg;
					Object.assign(qm.layout.portrait, { enabled: true, style, vertical, side });
					qm.portrait = {
						id: 'p',
						name: 'Hero',
						key: 'hero',
						sourceType: 'static',
						assetId: 'i',
						src,
						animationConfig: null
					};
					qm.name = 'Hero';
					qm.page('A line beside the portrait.', false);
				},
				[style, vertical, side, pixelPng]
			);
			const image = page.locator('img[alt="Hero"]');
			await image.waitFor();
			await expect
				.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
				.toBe(30);
			boxes[`${style}-${vertical}-${side}`] = await page.evaluate(() => {
				const rect = (selector: string) => document.querySelector(selector)!.getBoundingClientRect().toJSON();
				return {
					portrait: rect('img[alt="Hero"]'),
					text: rect('.dialogue-text'),
					box: rect('.dialogue-button')
				};
			});
			await page.screenshot({ path: `/tmp/qm-dialogue-portrait-${style}-${vertical}-${side}.png` });
		}
		const boxLeft = boxes['box-above-left'];
		expect(boxLeft.portrait.right).toBeLessThanOrEqual(boxLeft.text.left);
		const boxRight = boxes['box-above-right'];
		expect(boxRight.portrait.left).toBeGreaterThanOrEqual(boxRight.text.right);
		const fullLeft = boxes['full-above-left'];
		expect(fullLeft.text.left).toBeGreaterThan(fullLeft.box.left + fullLeft.box.width / 3);
		const fullBelow = boxes['full-below-right'];
		expect(fullBelow.portrait.left).toBeGreaterThanOrEqual(fullBelow.box.right - fullBelow.box.width / 3 - 1);

		// An animated portrait shows its strip's first frame until a strip player is registered.
		await run(
			page,
			(qm, src) => {
				Object.assign(qm.layout.portrait, { enabled: true, style: 'full', vertical: 'above', side: 'left' });
				qm.portrait = {
					id: 'p',
					name: 'Hero',
					key: 'hero',
					sourceType: 'animated',
					assetId: 'a',
					src,
					animationConfig: { frameWidth: 10, frameHeight: 30 }
				};
				qm.flush();
			},
			pixelPng
		);
		const strip = page.locator('.full-portrait .first-frame');
		await strip.locator('img').waitFor();
		const frame = await strip.boundingBox();
		expect(frame!.height / frame!.width).toBeCloseTo(3, 1);
		await context.close();
	});
});

describe('choices box', () => {
	async function openChoices(interactive: boolean) {
		const opened = await open();
		await run(
			opened.page,
			(qm, value) => {
				qm.view = 'choices';
				qm.interactive = value;
				qm.prompt = 'Where to?';
				qm.choices = [
					{ text: 'North', choiceId: 'a' },
					{ text: 'South', choiceId: 'b' },
					{ text: 'Stay  here', choiceId: 'c' }
				];
				qm.selectedIndex = 2;
				qm.flush();
			},
			interactive
		);
		return opened;
	}

	it('shows the prompt and choices, marks the selection, and reports hover and click', async () => {
		const { page, context, errors } = await openChoices(true);
		expect(await page.locator('.choice-prompt').textContent()).toBe('Where to?');
		expect(await page.locator('.choice-row').allTextContents()).toEqual(['North', 'South', 'Stay  here']);
		expect(await page.locator('.choice-row--selected').textContent()).toBe('Stay  here');
		await page.screenshot({ path: '/tmp/qm-choices.png' });

		await page.locator('.choice-row').nth(0).hover();
		await expect.poll(() => page.locator('.choice-row--selected').textContent()).toBe('North');
		await page.locator('.choice-row').nth(1).click();
		expect(await run(page, (qm) => qm.calls)).toEqual(['hover:0', 'hover:1', 'select:1']);
		const hovered = await page
			.locator('.choice-row')
			.nth(1)
			.evaluate((el) => getComputedStyle(el).backgroundColor);
		expect(hovered).toBe('rgb(47, 47, 47)');
		expect(errors).toEqual([]);
		await context.close();
	});

	it('when not interactive the rows are disabled and neither hover nor click report', async () => {
		const { page, context } = await openChoices(false);
		const rows = page.locator('.choice-row');
		expect(await rows.evaluateAll((all) => all.every((row) => (row as HTMLButtonElement).disabled))).toBe(
			true
		);
		await rows.nth(0).hover({ force: true });
		await rows.nth(0).click({ force: true });
		expect(await run(page, (qm) => qm.calls)).toEqual([]);
		expect(await page.locator('.choice-row--selected').textContent()).toBe('Stay  here');
		await context.close();
	});
});
