/**
 * Story event triggers in the browser: the frame time of a 128 x 128 map with 50 patrolling NPCs,
 * the player walking, 100 touch triggers (rectangles and circles) and 100 collision rectangles,
 * against the same map with none of them, in the same run; and the trigger checks' share of a
 * frame. Needs Debian's Chromium.
 */
import { it } from 'vitest';
import type { RuntimeHarness } from '../frontend/e2e/world-page/harness';
import { withWorldPage } from './world-page';

declare const qmHarness: RuntimeHarness;

it('story triggers in the browser', async () => {
	await withWorldPage(async (page) => {
		// Rounds alternate with and without the triggers after a warm-up round, so that neither
		// side gains from the page warming up.
		const round = (withTriggers: boolean) =>
			page.evaluate((w) => qmHarness.benchTriggerFrames(128, 300, w), withTriggers);
		await round(false);
		const rounds: ({ withTriggers: boolean } & Awaited<ReturnType<typeof round>>)[] = [];
		for (const withTriggers of [true, false, true, false])
			rounds.push({ withTriggers, ...(await round(withTriggers)) });
		const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;
		const side = (withTriggers: boolean) => {
			const picked = rounds.filter((r) => r.withTriggers === withTriggers);
			return {
				bare: mean(picked.map((r) => r.bare.medianMs)),
				loaded: mean(picked.map((r) => r.loaded.medianMs)),
				ratio: mean(picked.map((r) => r.loaded.medianMs / r.bare.medianMs)),
				checksMs: mean(picked.map((r) => r.checksMs))
			};
		};
		const loaded = side(true);
		const without = side(false);
		console.log(
			[
				'story triggers (128 x 128 map, player walking, 1280 x 720; medians of step + render, 2 rounds each)',
				`  bare map                                         ${loaded.bare.toFixed(2)} ms`,
				`  50 NPCs, 100 triggers, 100 collision rectangles  ${loaded.loaded.toFixed(2)} ms`,
				`  ratio                                            ${loaded.ratio.toFixed(2)} x (goal <= 1.3 x)`,
				`  the same load without the triggers               ${without.loaded.toFixed(2)} ms against ${without.bare.toFixed(2)} ms bare, ${without.ratio.toFixed(2)} x`,
				`  trigger checks (100 touch updates)               ${(loaded.checksMs * 1000).toFixed(1)} µs per frame, ${((loaded.checksMs / loaded.loaded) * 100).toFixed(2)} % of a frame`
			].join('\n')
		);
	});
});
