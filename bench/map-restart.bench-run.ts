/**
 * The restart after "+ New map" → "Create map" on the example project, in the real workspace (the
 * built editor: `npx vite build` first; QM_FRONTEND_BUILD measures another build) in Debian's
 * Chromium: from the click on "Create map" to the first frame that shows the new map's created
 * scene with the game element visible, against a plain `startGame` of the same story on the same
 * map in the same page (goal: at most 1.5x), rounds alternating. `map-restart-host` measures the
 * same on the real host.
 */
import type { Page } from 'playwright-core';
import { loadavg } from 'node:os';
import { it } from 'vitest';
import { findActiveMapSource, findStoryStoreSource } from '../frontend/e2e/app-stores';
import { buildRoot, startSession } from '../frontend/e2e/browser';
import { projectsFolderPages, readStoryFile } from '../frontend/e2e/projects-folder';
import { findStartGameSource, plainStartSource, shownSource } from './map-restart-sources';

const exampleFolder = 'qm_dfh7wren_dead-friend';

function median(samples: number[]): number {
	const sorted = [...samples].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
}

async function createMap(page: Page): Promise<{ ms: number; mapId: string }> {
	await page.getByTestId('map-selector').click();
	await page.getByTestId('map-selector-menu').getByRole('button', { name: '+ New map' }).click();
	const before = (await readStoryFile<{ maps: { id: string }[] }>(page, exampleFolder)).maps.map(
		(map) => map.id
	);
	// The watch starts before the click: the first frame showing a map that is not one of these.
	await page.evaluate(
		`window.__qmShown = (${shownSource})((key) => !${JSON.stringify(before)}.includes(key));
		 window.__qmShown.then((time) => (window.__qmShownAt = time));
		 window.__qmClickedAt = 0;
		 document.querySelector('#create-map-modal').addEventListener('click', (event) => (window.__qmClickedAt = event.timeStamp), { capture: true, once: true });`
	);
	await page.locator('#create-map-modal').getByRole('button', { name: 'Create map' }).click();
	const ms = (await page.evaluate('window.__qmShown.then((time) => time - window.__qmClickedAt)')) as number;
	const mapId = (await page.evaluate('window.__qmActiveMap.scene.scene.key')) as string;
	await page.waitForURL((next) => next.href.endsWith(`/maps/${encodeURIComponent(mapId)}`));
	return { ms, mapId };
}

async function plainStart(page: Page, mapId: string): Promise<number> {
	return (await page.evaluate(`(${plainStartSource})(${JSON.stringify(mapId)})`)) as number;
}

it('the restart after "Create map" on the example project against a plain start', async () => {
	const session = await startSession();
	const projects = projectsFolderPages(session);
	try {
		const { page, logs } = await projects.newPage();
		await page.goto(`${session.baseUrl}/editor/${exampleFolder}/maps/map-wake`);
		await page.getByTestId('map-editor-side-panel').waitFor();
		await page.locator('#game canvas').first().waitFor();
		const storyName = (await readStoryFile<{ storyName: string }>(page, exampleFolder)).storyName;
		if (!(await page.evaluate(`(${findActiveMapSource})()`))) throw new Error('no active-map store');
		if (!(await page.evaluate(`(${findStoryStoreSource})(${JSON.stringify(storyName)})`)))
			throw new Error('no story store');
		if (!(await page.evaluate(`(${findStartGameSource})()`))) throw new Error('no startGame');
		await page.evaluate(`(${shownSource})((key) => key === 'map-wake')`);
		await page.waitForTimeout(2000);

		const created: number[] = [];
		const started: number[] = [];
		for (let round = 0; round < 4; round++) {
			const { ms, mapId } = await createMap(page);
			await page.waitForTimeout(1500);
			const plain = await plainStart(page, mapId);
			await page.waitForTimeout(1500);
			// The first round warms the page up.
			if (round === 0) continue;
			created.push(ms);
			started.push(plain);
		}
		const warnings = logs.filter((line) =>
			/Scene never appeared|Could not return switched map scene|timed out/.test(line)
		);
		const c = median(created);
		const s = median(started);
		console.log(
			[
				`the restart after "Create map" on the example project (${process.env.QM_FRONTEND_BUILD ?? buildRoot}); load average ${loadavg()
					.map((n) => n.toFixed(1))
					.join(' ')}`,
				`  "Create map" to the new map shown   ${created.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${c.toFixed(0)} ms`,
				`  plain startGame to the map shown    ${started.map((ms) => ms.toFixed(0)).join(', ')} ms, median ${s.toFixed(0)} ms`,
				`  ratio                               ${(c / s).toFixed(2)} x (goal <= 1.5 x)`,
				`  scene warnings logged               ${warnings.length ? warnings.join(' | ') : 'none'}`
			].join('\n')
		);
	} finally {
		await projects.close();
		await session.close();
	}
});
