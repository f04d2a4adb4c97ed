import { readFileSync } from 'node:fs';
import JSZip from 'jszip';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { migrateStory } from '$model/migrations';
import { useMemoryStorage } from './testing/mock-storage';
import { listProjects } from './catalog';
import {
	exampleProjectArchive,
	getExampleProjectStoryId,
	isExampleProject,
	loadExampleProject,
	seedExampleProject,
	setExampleArchiveFetch
} from './example-project';
import { buildExampleProjectArchive, exampleProjectFiles } from '../../../scripts/example-project/build.mjs';

vi.mock('$storage/project-storage', async () => (await import('./testing/mock-storage')).mockedFacade);

const committed = readFileSync('frontend/static/example-project-dead-friend-horror.zip');

function serve(bytes: Uint8Array | null) {
	const fetchArchive = vi.fn(async (path: string) => {
		expect(path).toBe(exampleProjectArchive);
		return bytes ? new Response(bytes as BodyInit) : new Response('missing', { status: 404 });
	});
	setExampleArchiveFetch(fetchArchive);
	return fetchArchive;
}

async function archiveOf(files: Record<string, string>) {
	const zip = new JSZip();
	for (const [name, text] of Object.entries(files)) zip.file(name, text);
	return zip.generateAsync({ type: 'uint8array' });
}

afterEach(() => {
	vi.restoreAllMocks();
	setExampleArchiveFetch(null);
});

describe('the example project archive', () => {
	it('in the static folder is what the build script makes', async () => {
		const zip = await JSZip.loadAsync(committed);
		const files: Record<string, Uint8Array> = exampleProjectFiles();
		const names = Object.values(zip.files)
			.filter((f) => !f.dir)
			.map((f) => f.name);
		expect(names.sort()).toEqual(Object.keys(files).sort());
		for (const [name, bytes] of Object.entries(files))
			expect(Buffer.from(await zip.file(name)!.async('uint8array')).equals(Buffer.from(bytes))).toBe(true);
		expect((await buildExampleProjectArchive()).length).toBeGreaterThan(0);
	});

	it('holds an old story that migrates: backup of schema 0, portraits become hidden assets', async () => {
		serve(committed);
		const example = (await loadExampleProject())!;
		expect(example.storyPath).toBe('dead-friend/story.json');
		expect(example.story.metadata.schemaVersion).toBeUndefined();
		expect(example.story.maps.length).toBeGreaterThanOrEqual(2);
		const backups: number[] = [];
		const result = await migrateStory('qm_dfh7wren_dead-friend', example.story, async (_, v) => {
			backups.push(v);
		});
		expect(backups).toEqual([0]);
		expect(result.story.metadata.schemaVersion).toBe(3);
		const wren = result.story.characters[0].portraits![0];
		expect(wren).toMatchObject({ sourceType: 'animated', assetId: expect.any(String) });
		expect(result.story.animations.find((a) => a.id === wren.assetId)).toMatchObject({ hidden: true });
		const calm = result.story.player.portraits[0];
		expect(result.story.images!.find((i) => i.id === calm.assetId)).toMatchObject({ hidden: true });
		// Every asset the story names is in the archive.
		const references = [
			...result.story.animations.map((a) => a.url),
			...result.story.images!.map((i) => i.url),
			...result.story.audio!.map((a) => a.key),
			...result.story.terrainTilesets!.map((t) => t.src),
			...result.story.mapObjects!.map((m) => m.src)
		];
		for (const reference of references)
			expect(example.zip.file('dead-friend/assets/' + reference)).not.toBeNull();
	});
});

describe('seeding', () => {
	let storage: ReturnType<typeof useMemoryStorage>;
	beforeEach(() => {
		storage = useMemoryStorage();
	});

	it('writes the story unstamped and every asset once; the next listing does not write again', async () => {
		const fetchArchive = serve(committed);
		expect(await seedExampleProject(await listProjects())).toBe(true);
		const folder = storage.folders.get('qm_dfh7wren_dead-friend')!;
		expect(folder).toBeDefined();
		const story = JSON.parse(folder.get('story.json') as string);
		expect(story.metadata).toEqual({
			storyId: 'dfh7wren',
			lastUpdated: 1735689600000,
			qmMakerVersion: '0.9.0'
		});
		expect([...folder.keys()].filter((k) => k.startsWith('assets/'))).toHaveLength(10);
		expect(getExampleProjectStoryId()).toBe('dfh7wren');
		expect(isExampleProject('dfh7wren')).toBe(true);
		expect(isExampleProject('0a1b2c3d')).toBe(false);

		expect(await seedExampleProject(await listProjects())).toBe(false);
		expect(fetchArchive).toHaveBeenCalledTimes(1);
	});

	it.each([
		{
			case: 'no archive',
			archive: async () => null,
			log: 'warn' as const,
			text: '/example-project-dead-friend-horror.zip not found or invalid — skipping example project seed.'
		},
		{
			case: 'an archive without story.json',
			archive: () => archiveOf({ 'readme.txt': 'hi' }),
			log: 'warn' as const,
			text: '/example-project-dead-friend-horror.zip not found or invalid — skipping example project seed.'
		},
		{
			case: 'a story without an id',
			archive: () => archiveOf({ 'story.json': JSON.stringify({ storyName: 'x', metadata: {} }) }),
			log: 'error' as const,
			text: '/example-project-dead-friend-horror.zip story.json is missing metadata.storyId.'
		}
	])('skips with $case', async ({ archive, log, text }) => {
		serve(await archive());
		const spy = vi.spyOn(console, log).mockImplementation(() => {});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(await seedExampleProject([])).toBe(false);
		expect(spy).toHaveBeenCalledWith(text);
		expect(storage.folders.size).toBe(0);
		expect(isExampleProject(null)).toBe(false);
	});

	it('names an unnamed story "example-project" and finds assets beside a top-level story', async () => {
		serve(
			await archiveOf({
				'story.json': JSON.stringify({ storyName: '', metadata: { storyId: 'abcd1234' } }),
				'assets/a.png': 'A',
				'other/assets/b.png': 'B'
			})
		);
		expect(await seedExampleProject([])).toBe(true);
		const folder = storage.folders.get('qm_abcd1234_example-project')!;
		expect([...folder.keys()].sort()).toEqual(['assets/a.png', 'story.json']);
	});
});
