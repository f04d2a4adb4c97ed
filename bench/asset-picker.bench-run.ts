/**
 * The asset picker over 5,000 pictures against 50, on the picker test page in Debian's Chromium:
 * opening it and typing a three-letter search, one letter a frame (script, style and layout up to
 * the laid-out list, paint not included; median of 11 runs), and how many rows the DOM holds
 * afterwards. The long list draws only the rows in view, so the cost should stay flat as the list
 * grows (goal: 5,000 within 1.5 × of 50).
 */
import { rm } from 'node:fs/promises';
import { it } from 'vitest';
import { startSession } from '../frontend/e2e/browser';
import type { AssetPickerPageProbe } from '../frontend/e2e/asset-picker-page/entry';
import { buildTestPage } from '../frontend/e2e/test-pages/build';

declare const __assetPickerPage: AssetPickerPageProbe;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('asset picker search over 5,000 pictures against 50', async () => {
	const root = await buildTestPage('asset-picker-page');
	const session = await startSession(root);
	try {
		const measure = async (count: number) => {
			const { page, context } = await session.newPage();
			await page.goto(`${session.baseUrl}/?images=${count}`, { waitUntil: 'domcontentloaded' });
			await page.waitForFunction(() => '__assetPickerPage' in window);
			// A first run warms the code paths up; it is not counted.
			await page.evaluate(() => __assetPickerPage.bench.search('cas'));
			const runs = [];
			for (let i = 0; i < 11; i++)
				runs.push(await page.evaluate(() => __assetPickerPage.bench.search('cas')));
			await context.close();
			return {
				totalMs: median(runs.map((run) => run.openMs + run.searchMs)),
				openMs: median(runs.map((run) => run.openMs)),
				searchMs: median(runs.map((run) => run.searchMs)),
				domRows: runs[0].domRows,
				matching: runs[0].matching
			};
		};
		const small = await measure(50);
		const large = await measure(5000);
		const line = (label: string, figures: typeof small) =>
			`  ${label}  open and type "cas" ${figures.totalMs.toFixed(1)} ms (open ${figures.openMs.toFixed(1)} ms, typing ${figures.searchMs.toFixed(1)} ms), rows in the DOM ${figures.domRows} of ${figures.matching} matching`;
		console.log(
			[
				'asset picker search (median of 11)',
				line('   50 pictures', small),
				line('5,000 pictures', large),
				`  ratio  ${(large.totalMs / small.totalMs).toFixed(2)} x (goal ≤ 1.5 x); open ${(large.openMs / small.openMs).toFixed(2)} x, typing ${(large.searchMs / small.searchMs).toFixed(2)} x`
			].join('\n')
		);
	} finally {
		await session.close();
		await rm(root, { recursive: true, force: true });
	}
});
