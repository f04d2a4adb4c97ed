/**
 * Paging a long dialogue line into box-sized parts in the browser: the time to split lines of
 * 30 KB, 100 KB and 1 MB (words of mixed lengths, one line, no page breaks; and Thai, written
 * without spaces) for the dialogue box of the overlay test page (800 x 450 view, the default
 * layout, the program's Inter font), and the time per KB, which stays flat when splitting grows
 * linearly with the text. Needs Debian's Chromium. `QM_BENCH_PAGING_KB=30,100` limits the sizes.
 */
import { rm } from 'node:fs/promises';
import { it } from 'vitest';
import { startSession } from '../frontend/e2e/browser';
import { buildTestPage } from '../frontend/e2e/test-pages/build';

declare const qmPaginate: (text: string) => Promise<{ parts: { start: number; end: number }[] }>;

const sizesKb = (process.env.QM_BENCH_PAGING_KB ?? '30,100,1000').split(',').map(Number);

/** A line of `size` characters: words of 1 to 13 letters from a fixed pseudo-random sequence. */
function longLine(size: number): string {
	const words = ['a', 'to', 'the', 'river', 'lantern', 'quiet', 'harbour', 'amber', 'stone', 'remember'];
	words.push('unforgettable', 'across', 'nightfall');
	let seed = 7;
	let line = '';
	while (line.length < size) {
		seed = (seed * 1103515245 + 12345) % 2147483648;
		line += (line ? ' ' : '') + words[seed % words.length];
	}
	return line.slice(0, size);
}

/** One word of `size` letters: nothing to break at but grapheme clusters. */
function unbrokenLine(size: number): string {
	return 'abcdefghijklmnopqrstuvwxyz'.repeat(Math.ceil(size / 26)).slice(0, size);
}

/** A Thai line of `size` characters: words without spaces between them. */
function thaiLine(size: number): string {
	return 'ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ'.repeat(Math.ceil(size / 41)).slice(0, size);
}

it('dialogue paging in the browser', async () => {
	const root = await buildTestPage('overlay-page');
	const session = await startSession(root);
	try {
		const { page, context } = await session.newPage();
		await page.goto(`${session.baseUrl}/index.html`);
		await page.waitForFunction(() => (window as unknown as { qmReady?: boolean }).qmReady === true);
		// The box's font is loaded first, so every size is measured in it.
		await page.evaluate(() => document.fonts.load('16px "Inter Variable"', 'abc'));
		const lines = ['dialogue paging (800 x 450 view, default layout, Inter; one line)'];
		const series = [
			['words', longLine],
			['unbroken', unbrokenLine],
			['Thai', thaiLine]
		] as const;
		for (const [name, make] of series)
			for (const kb of sizesKb) {
				const text = make(kb * 1000);
				const result = await page.evaluate(async (value) => {
					const started = performance.now();
					const { parts } = await qmPaginate(value);
					return { ms: performance.now() - started, parts: parts.length };
				}, text);
				lines.push(
					`  ${name.padEnd(9)}${String(kb).padStart(5)} KB  ${result.ms.toFixed(0).padStart(7)} ms  ${(result.ms / kb).toFixed(2).padStart(7)} ms/KB  ${result.parts} parts`
				);
			}
		await context.close();
		console.log(lines.join('\n'));
	} finally {
		await session.close();
		await rm(root, { recursive: true, force: true });
	}
});
