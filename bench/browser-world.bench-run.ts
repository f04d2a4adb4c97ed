/**
 * Terrain in the browser: one paint against a full rebuild through the tilemap, and the frame
 * time of a panned 256 x 256 map with 4 terrain layers against bare tilemaps of the same tiles.
 * Needs Debian's Chromium.
 */
import { it } from 'vitest';
import type { RuntimeHarness } from '../frontend/e2e/world-page/harness';
import { withWorldPage } from './world-page';

declare const qmHarness: RuntimeHarness;

it('terrain in the browser', async () => {
	await withWorldPage(async (page) => {
		const stroke = await page.evaluate(() => qmHarness.benchStroke(256, 300));
		const lines = [
			'terrain stroke in the browser (256 x 256, 4 terrains, through the tilemap)',
			`  full rebuild        ${stroke.rebuildMs.toFixed(1)} ms`,
			`  one in-place paint  ${(stroke.paintMs * 1000).toFixed(1)} µs (in place: ${stroke.inPlace}, equals rebuild: ${stroke.same})`,
			`  ratio               ${Math.round(stroke.rebuildMs / stroke.paintMs)} x`
		];
		for (const size of [128, 256]) {
			const f = await page.evaluate((n) => qmHarness.benchFrames(n, 4, 150), size);
			lines.push(
				`map frame (${size} x ${size}, 4 terrain layers, 1280 x 720, panning a tile per frame)`,
				`  runtime   median ${f.runtime.medianMs.toFixed(2)} ms, mean ${f.runtime.meanMs.toFixed(2)} ms, ${f.runtime.tilesDrawn} tiles drawn (${f.runtimeLayers} tile layers)`,
				`  bare      median ${f.bare.medianMs.toFixed(2)} ms, mean ${f.bare.meanMs.toFixed(2)} ms, ${f.bare.tilesDrawn} tiles drawn (${f.bareLayers} tile layers)`,
				`  ratio     ${(f.runtime.medianMs / f.bare.medianMs).toFixed(2)} x`
			);
		}
		console.log(lines.join('\n'));
	});
});
