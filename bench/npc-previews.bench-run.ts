/**
 * Typing into a Dialogue action's script on a map that previews 50 NPCs, in the real workspace
 * (the built editor, `npx vite build` first) in Debian's Chromium: the frame times and the main
 * thread's long tasks while 60 characters are typed, one every 40 ms. A second map of 50 NPCs was
 * shown before, so its scene sleeps with its own previews while the first one is edited.
 */
import { expect, it } from 'vitest';
import { findActiveMapSource } from '../frontend/e2e/app-stores';
import { startSession } from '../frontend/e2e/browser';
import { projectsFolderPages, writeStoryFile } from '../frontend/e2e/projects-folder';

const npcCount = 50;

function story(storyId: string) {
	const map = (id: string, name: string, extra: object[]) => ({
		id,
		name,
		tileSize: 16,
		terrainLayers: [],
		mapObjects: [],
		storyEvents: [],
		initialActions: [
			...Array.from({ length: npcCount }, (_, i) => ({
				id: `${id}-s${i}`,
				type: 'spawnNPCAction',
				name: 'Spawn NPC',
				characterId: 'c1',
				inGameCharacterId: `${id}-n${i}`,
				position: { x: 24 + (i % 10) * 24, y: 24 + Math.floor(i / 10) * 32 },
				faceDirection: 'down'
			})),
			...extra
		]
	});
	return {
		storyName: 'Crowd Story',
		metadata: { storyId, schemaVersion: 3 },
		characters: [{ id: 'c1', name: 'Walker', key: 'walker', description: '' }],
		maps: [
			map('map-a', 'Square', [{ id: 'talk', type: 'dialogueAction', name: 'Dialogue', dialogueSource: '' }]),
			map('map-b', 'Market', [])
		],
		player: { startingMap: 'map-a' }
	};
}

interface CpuProfile {
	nodes: { id: number; callFrame: { functionName: string }; children?: number[] }[];
	samples: number[];
	timeDeltas: number[];
}

/** Milliseconds of the sampled profile spent inside functions of the given name (callees included). */
function timeUnder(profile: CpuProfile, name: string): number {
	const parent = new Map<number, number>();
	for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
	const byId = new Map(profile.nodes.map((node) => [node.id, node]));
	const inside = new Map<number, boolean>();
	const isInside = (id: number): boolean => {
		if (inside.has(id)) return inside.get(id)!;
		const node = byId.get(id);
		const up = parent.get(id);
		const result = node?.callFrame.functionName === name || (up !== undefined && isInside(up));
		inside.set(id, result);
		return result;
	};
	let micros = 0;
	profile.samples.forEach((id, i) => {
		if (isInside(id)) micros += profile.timeDeltas[i + 1] ?? 0;
	});
	return micros / 1000;
}

const quantile = (sorted: number[], q: number) =>
	sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

it('typing into a dialogue field on a map of 50 NPC previews', async () => {
	const session = await startSession();
	const projects = projectsFolderPages(session);
	try {
		const { page } = await projects.newPage();
		const folder = 'qm_0000b001_crowd';
		await writeStoryFile(page, folder, story('0000b001'));
		// Show the second map first, so that its scene sleeps while the first one is edited.
		await page.goto(`${session.baseUrl}/editor/${folder}/maps/map-b`);
		await page.getByTestId('map-editor-side-panel').waitFor();
		await page.locator('#game canvas').first().waitFor();
		await page.waitForTimeout(1500);
		await page.getByTestId('map-selector').click();
		await page
			.getByTestId('map-selector-menu')
			.getByRole('menuitem', { name: /Square/ })
			.click();
		await page.waitForURL(/\/maps\/map-a$/);
		await page.waitForTimeout(1500);
		// Into the action's page the way a user goes, so the sleeping scene stays.
		await page.getByRole('button', { name: 'Events', exact: true }).click();
		await page.locator('[role="row"][data-action-id="talk"]').dblclick({ position: { x: 300, y: 8 } });
		await page.waitForURL(/\/maps\/map-a\/talk/);
		const script = page.getByTestId('dialogue-script-editor');
		await script.waitFor();
		await page.waitForTimeout(1500);
		await script.click();

		// Times every redraw of the previews (a probe of the scene's own method, for this figure only).
		expect(await page.evaluate(`(${findActiveMapSource})()`)).toBe(true);
		await page.evaluate(`(() => {
			const proto = Object.getPrototypeOf(window.__qmActiveMap.scene);
			const draw = proto.drawNpcPreviews;
			window.__previewDraws = { calls: 0, ms: 0 };
			proto.drawNpcPreviews = function (...args) {
				const start = performance.now();
				try {
					return draw.apply(this, args);
				} finally {
					window.__previewDraws.calls++;
					window.__previewDraws.ms += performance.now() - start;
				}
			};
		})()`);
		await page.evaluate(() => {
			const w = window as unknown as {
				__frames: number[];
				__long: number[];
				__keys: number[];
				__run: boolean;
			};
			w.__frames = [];
			w.__long = [];
			w.__keys = [];
			w.__run = true;
			document.addEventListener('keydown', () => w.__keys.push(performance.now()), true);
			new PerformanceObserver((list) => {
				for (const entry of list.getEntries()) w.__long.push(entry.duration);
			}).observe({ type: 'longtask' });
			const step = (time: number) => {
				w.__frames.push(time);
				if (w.__run) requestAnimationFrame(step);
			};
			requestAnimationFrame(step);
		});
		const cdp = await page.context().newCDPSession(page);
		await cdp.send('Performance.enable');
		const busy = async () => {
			const { metrics } = (await cdp.send('Performance.getMetrics')) as {
				metrics: { name: string; value: number }[];
			};
			const value = (name: string) => metrics.find((metric) => metric.name === name)?.value ?? 0;
			return { task: value('TaskDuration') * 1000, script: value('ScriptDuration') * 1000 };
		};
		const text = 'The square is full today, and every one of them wants a word.';
		await cdp.send('Profiler.enable');
		await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
		await cdp.send('Profiler.start');
		const before = await busy();
		await page.keyboard.type(text.slice(0, 60), { delay: 40 });
		await page.waitForTimeout(300);
		const after = await busy();
		const { profile } = (await cdp.send('Profiler.stop')) as { profile: CpuProfile };
		const previewMs = timeUnder(profile, 'drawNpcPreviews');
		const { frames, long, keys } = await page.evaluate(() => {
			const w = window as unknown as {
				__frames: number[];
				__long: number[];
				__keys: number[];
				__run: boolean;
			};
			w.__run = false;
			return { frames: w.__frames, long: w.__long, keys: w.__keys };
		});
		// The frame each key press fell into: from the frame before it to the next one drawn.
		const keyFrames = keys
			.map((time) => {
				const next = frames.findIndex((frame) => frame > time);
				return next > 0 ? frames[next] - frames[next - 1] : NaN;
			})
			.filter((gap) => Number.isFinite(gap))
			.sort((a, b) => a - b);
		const gaps = frames
			.slice(1)
			.map((time, i) => time - frames[i])
			.sort((a, b) => a - b);
		const mean = gaps.reduce((sum, gap) => sum + gap, 0) / gaps.length;
		const draws = (await page.evaluate('window.__previewDraws')) as { calls: number; ms: number };
		// NPC sprites the running scenes hold (previews included), awake and asleep.
		const sprites = (await page.evaluate(`(() => {
			const shown = window.__qmActiveMap.scene;
			return shown.game.scene.getScenes(false).filter((scene) => scene.sys.displayList).map((scene) =>
				scene.sys.displayList.list.filter((object) => typeof object.inGameCharacterId === 'string').length);
		})()`)) as number[];
		console.log(
			[
				`typing 60 characters into a dialogue script, map of ${npcCount} NPC previews (+ a sleeping map of ${npcCount}); NPC sprites per scene: ${sprites.join(', ')}`,
				`  frames      ${gaps.length}, median ${quantile(gaps, 0.5).toFixed(1)} ms, mean ${mean.toFixed(1)} ms, p95 ${quantile(gaps, 0.95).toFixed(1)} ms, max ${gaps[gaps.length - 1].toFixed(1)} ms`,
				`  key frames  ${keyFrames.length}, median ${quantile(keyFrames, 0.5).toFixed(1)} ms, p90 ${quantile(keyFrames, 0.9).toFixed(1)} ms (the frame each key press fell into)`,
				`  long tasks  ${long.length}, ${long.reduce((sum, d) => sum + d, 0).toFixed(0)} ms in all`,
				`  main thread ${((after.task - before.task) / 60).toFixed(1)} ms busy per character (script ${((after.script - before.script) / 60).toFixed(1)} ms, NPC previews ${(previewMs / 60).toFixed(2)} ms sampled)`,
				`  previews    ${draws.calls} redraws, ${draws.ms.toFixed(1)} ms in all, ${(draws.ms / 60).toFixed(2)} ms per character`
			].join('\n')
		);
	} finally {
		await projects.close();
		await session.close();
	}
});
