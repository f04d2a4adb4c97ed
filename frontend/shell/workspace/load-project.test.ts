import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$shell/fake-shell';
import { migrateStory, setStoryBackupWriter } from '$model/migrations';
import type { Story } from '$model/story';
import { DesktopStorageBackend } from '$storage/desktop-backend';
import { createProjectStorage, ProjectStorage } from '$storage/project-storage';
import {
	loadProject,
	type ProjectLoadDeps,
	missingStoryText,
	newerVersionText,
	unreadableText
} from './load-project';

let fake: FakeShell;
let folder = '';
let count = 0;
const file = (name: string) => `${fake.appLocalData}/projects/${folder}/${name}`;

async function putStory(text: string) {
	await mkdir(`${fake.appLocalData}/projects/${folder}`, { recursive: true });
	await writeFile(file('story.json'), text);
}

// One fake shell for the file: the page's storage back-end keeps the root it resolved first.
let deps: ProjectLoadDeps;
beforeAll(async () => {
	fake = await installFakeShell();
	// The desktop back-end through the facade, as in the desktop program.
	const backend = new DesktopStorageBackend();
	const storage = createProjectStorage(() => backend);
	setStoryBackupWriter((target, version) => storage.backupStoryData(target, version));
	deps = {
		read: (target) => storage.readStoryData(target),
		migrate: (target, story) => migrateStory(target, story as Story),
		write: (target, story) => storage.writeStoryData(target, story),
		backup: (target, version) => storage.backupStoryData(target, version)
	};
});
afterAll(async () => {
	setStoryBackupWriter((target, version) => ProjectStorage.backupStoryData(target, version));
	await fake.dispose();
});

beforeEach(() => {
	folder = `qm_0a1b2c3${count++}_old`;
	vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
	vi.restoreAllMocks();
});

describe('loading a project from its folder', () => {
	it('backs up an old story, then writes it migrated and stamped', async () => {
		const original = JSON.stringify({
			storyName: 'Old',
			metadata: { schemaVersion: 1, storyId: '0a1b2c3d' },
			maps: []
		});
		await putStory(original);
		const result = await loadProject(folder, deps);
		expect(result).toMatchObject({ ok: true, migrated: true, story: { storyName: 'Old' } });
		expect(await readFile(file('story.backup-schema-v1.json'), 'utf8')).toBe(original);
		const written = JSON.parse(await readFile(file('story.json'), 'utf8'));
		expect(written.metadata).toEqual({ storyId: '0a1b2c3d', schemaVersion: 3, qmMakerVersion: '0.25.0' });
		expect(written.maps).toEqual([]);
	});

	it('opens a current story without writing anything', async () => {
		const text = JSON.stringify({ storyName: 'New', metadata: { schemaVersion: 3 } });
		await putStory(text);
		expect(await loadProject(folder, deps)).toMatchObject({ ok: true, migrated: false });
		expect(await readdir(`${fake.appLocalData}/projects/${folder}`)).toEqual(['story.json']);
		expect(await readFile(file('story.json'), 'utf8')).toBe(text);
	});

	const deep = (levels: number) => {
		let actions: unknown[] = [{ id: 'leaf', type: 'waitAction' }];
		for (let level = 0; level < levels; level++)
			actions = [{ id: `c${level}`, isConditional: true, variableId: '', comparison: '=', actions }];
		return actions;
	};

	it.each([
		[
			'a newer schema',
			JSON.stringify({ storyName: 'Future', metadata: { schemaVersion: 4 } }),
			newerVersionText,
			undefined
		],
		[
			'text that does not parse',
			'{"storyName": "Broken", "maps": [',
			unreadableText,
			/^story\.json is not valid JSON: /
		],
		[
			'a NaN literal',
			'{"storyName": NaN}',
			unreadableText,
			/^story\.json is not valid JSON: .*NaN|Unexpected token/
		],
		['an empty file', '', unreadableText, /^story\.json is not valid JSON: /],
		['a story.json holding null', 'null', unreadableText, /^story\.json holds no story\.$/],
		['a story that is not an object', '[1, 2, 3]', unreadableText, /^story\.json does not hold an object\.$/],
		[
			// An old schema: refused before its backup is written.
			'conditionals nested 1,000 deep',
			JSON.stringify({
				metadata: { schemaVersion: 2 },
				maps: [{ id: 'm', name: 'Cave', storyEvents: [{ id: 'e', name: 'Boss', actions: deep(1000) }] }]
			}),
			unreadableText,
			/^The event "Boss" on map "Cave" nests conditionals more than 32 levels deep\.$/
		]
	])('refuses %s and leaves the file byte for byte as it was', async (_case, text, error, reason) => {
		await putStory(text);
		const result = await loadProject(folder, deps);
		expect(result).toMatchObject({ ok: false, error });
		if (reason) expect((result as { reason: string }).reason).toMatch(reason);
		else expect(result).not.toHaveProperty('reason');
		expect(await readFile(file('story.json'), 'utf8')).toBe(text);
		expect(await readdir(`${fake.appLocalData}/projects/${folder}`)).toEqual(['story.json']);
	});

	it('opens a story that needed repairs, copying it aside but leaving story.json as it was', async () => {
		// 1e400 is read as Infinity.
		const text =
			'{"storyName": "Odd", "metadata": {"schemaVersion": 3}, "maps": {"a": 1}, "player": "me",' +
			' "gameConfig": {"width": 1e400, "height": 100000, "zoom": -3}}';
		await putStory(text);
		const result = await loadProject(folder, deps);
		if (!result.ok) throw new Error(result.error);
		expect(result.migrated).toBe(false);
		expect(result.story.maps.map((map) => map.name)).toEqual(['Map 1']);
		expect(result.story.player.portraits).toEqual([]);
		expect(result.story.gameConfig).toMatchObject({ width: 4096, height: 4096, zoom: 0.1 });
		expect(result.repairs).toHaveLength(5);
		expect(await readFile(file('story.json'), 'utf8')).toBe(text);
		expect(await readFile(file('story.backup-schema-v3.json'), 'utf8')).toBe(text);
	});

	it('reports a missing story, and a failing backup with the generic text', async () => {
		expect(await loadProject('qm_00000000_none', deps)).toEqual({ ok: false, error: missingStoryText });
		const failing = await loadProject(folder, {
			read: async () => ({ metadata: { schemaVersion: 0 } }),
			migrate: async () => {
				throw new Error('Cannot back up missing story.json.');
			},
			write: async () => {
				throw new Error('must not be called');
			},
			backup: async () => {
				throw new Error('must not be called');
			}
		});
		expect(failing).toEqual({
			ok: false,
			error: unreadableText,
			reason: 'Cannot back up missing story.json.'
		});
	});
});
