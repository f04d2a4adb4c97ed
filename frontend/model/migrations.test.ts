import { describe, expect, it, vi } from 'vitest';
import schema0 from './fixtures/migration/schema-0-story.json';
import schema0Expected from './fixtures/migration/schema-0-story.expected.json';
import { migrateStory, setStoryBackupWriter, uniqueAssetSlug } from './migrations';
import { UnsupportedStorySchemaVersionError } from './schema-version';

function deepFreeze<T>(value: T): T {
	if (typeof value === 'object' && value !== null) {
		Object.freeze(value);
		for (const inner of Object.values(value)) deepFreeze(inner);
	}
	return value;
}

/** A frozen copy of a fixture: a migration that writes into its input throws. */
function frozen<T>(fixture: T): T {
	return deepFreeze(structuredClone(fixture));
}

function recordingBackup() {
	const log: string[] = [];
	const backup = vi.fn(async (folder: string, version: number) => {
		log.push(`backup ${folder} v${version}`);
	});
	return { log, backup };
}

describe('migrateStory', () => {
	it('migrates a schema 0 story to schema 3 after writing the version 0 backup', async () => {
		const { log, backup } = recordingBackup();
		const input = frozen(schema0);
		const pending = migrateStory('qm_1234abcd_old-tale', input, backup);
		log.push('called');
		const result = await pending;
		expect(log).toEqual(['backup qm_1234abcd_old-tale v0', 'called']);
		expect(result).toMatchObject({ migrated: true, fromSchemaVersion: 0, toSchemaVersion: 3 });
		expect(result.story).toStrictEqual(schema0Expected);
		expect(input).toStrictEqual(schema0);
	});

	it('shares the records a step leaves alone', async () => {
		const input = frozen(schema0);
		const { story } = await migrateStory('f', input, async () => {});
		expect(story.gameUI).toBe(input.gameUI);
		expect(story.characters[1]).toBe(input.characters[1]);
		expect(story.audio![1]).toBe(input.audio[1]);
	});

	it('returns a current story as the same object without a backup', async () => {
		const { backup } = recordingBackup();
		const story = frozen({ metadata: { schemaVersion: 3 }, maps: [] });
		const result = await migrateStory('f', story, backup);
		expect(result).toEqual({ story, migrated: false, fromSchemaVersion: 3, toSchemaVersion: 3 });
		expect(result.story).toBe(story);
		expect(backup).not.toHaveBeenCalled();
	});

	it('refuses a newer schema before any backup', async () => {
		const { backup } = recordingBackup();
		const attempt = migrateStory('f', { metadata: { schemaVersion: 4 } }, backup);
		await expect(attempt).rejects.toBeInstanceOf(UnsupportedStorySchemaVersionError);
		await expect(attempt).rejects.toThrow(
			'This project uses story schema version 4, but this version of QM Maker only supports up to 3.'
		);
		expect(backup).not.toHaveBeenCalled();
	});

	it('stops when the backup fails and leaves the input as it was', async () => {
		const input = structuredClone(schema0);
		const failure = new Error('story.json not found');
		await expect(migrateStory('f', input, async () => Promise.reject(failure))).rejects.toBe(failure);
		expect(input).toStrictEqual(schema0);
	});

	it('uses the registered backup writer and refuses to migrate without one', async () => {
		await expect(migrateStory('f', {})).rejects.toThrow(/backup/);
		const writer = vi.fn(async () => {});
		setStoryBackupWriter(writer);
		await migrateStory('qm_folder', { metadata: { schemaVersion: 2 } });
		expect(writer).toHaveBeenCalledWith('qm_folder', 2);
	});

	it('keeps existing metadata and unknown keys through every step', async () => {
		const input = frozen({ metadata: { storyId: 'abcd1234', schemaVersion: 1 }, extra: [1] });
		const { story } = await migrateStory('f', input, async () => {});
		expect(story).toStrictEqual({
			metadata: { storyId: 'abcd1234', schemaVersion: 3 },
			extra: [1],
			characters: []
		});
	});
});

describe('schema 3 action rewrite', () => {
	const npcAnimation = {
		id: 'n',
		type: 'playNpcAnimationAction',
		inGameCharacterId: 'g1',
		animationId: 'wave'
	};
	const alreadyNested = {
		id: 'done',
		type: 'playNpcAnimationAction',
		animation: { inGameCharacterId: 'g2', animationId: 'bow' }
	};
	const movementSet = {
		id: 's',
		type: 'setNpcMovementAnimationsAction',
		name: 'Set NPC movement animations',
		inGameCharacterId: 'g1',
		up: 'u',
		down: 'd',
		left: 3,
		idleDown: 'id'
	};
	const plugin = { id: 'p', type: 'plugin:weather:rain', inGameCharacterId: 'g1', animationId: 'x' };
	const pluginConditional = {
		id: 'pc',
		type: 'plugin:flow:block',
		isConditional: true,
		actions: [npcAnimation]
	};
	const story = {
		metadata: { schemaVersion: 2 },
		maps: [
			{
				id: 'm',
				initialActions: [
					'not an action',
					plugin,
					pluginConditional,
					{
						id: 'c1',
						isConditional: true,
						eqaulsTo: { type: 'constant', value: 1 },
						actions: [{ id: 'c2', isConditional: true, actions: [npcAnimation, alreadyNested] }, movementSet]
					}
				],
				storyEvents: [{ id: 'e', name: 'E', actions: [npcAnimation] }]
			},
			{ id: 'bare', initialActions: 'broken' }
		]
	};

	it('nests the NPC parameters at every depth and leaves plug-in entries alone', async () => {
		const input = frozen(story);
		const { story: result } = await migrateStory('f', input, async () => {});
		const [map, bare] = result.maps as unknown as Record<string, unknown>[];
		const [text, pluginOut, pluginConditionalOut, c1] = map.initialActions as Record<string, unknown>[];
		expect(text).toBe('not an action');
		expect(pluginOut).toBe(input.maps[0].initialActions[1]);
		expect(pluginConditionalOut).toBe(input.maps[0].initialActions[2]);
		const c1Actions = c1.actions as Record<string, unknown>[];
		const c2Actions = (c1Actions[0] as { actions: unknown[] }).actions;
		expect(c1.eqaulsTo).toEqual({ type: 'constant', value: 1 });
		expect(c2Actions[0]).toStrictEqual({
			id: 'n',
			type: 'playNpcAnimationAction',
			animation: { inGameCharacterId: 'g1', animationId: 'wave' }
		});
		const inputC1 = input.maps[0].initialActions[3] as { actions: { actions: unknown[] }[] };
		expect(c2Actions[1]).toBe(inputC1.actions[0].actions[1]);
		expect(c1Actions[1]).toStrictEqual({
			id: 's',
			type: 'setNpcMovementAnimationsAction',
			name: 'Set NPC movement animations',
			animationSet: {
				inGameCharacterId: 'g1',
				animations: {
					up: 'u',
					down: 'd',
					left: '',
					right: '',
					idleUp: '',
					idleDown: 'id',
					idleLeft: '',
					idleRight: ''
				}
			}
		});
		expect((map.storyEvents as { actions: unknown[] }[])[0].actions[0]).toHaveProperty('animation');
		expect(bare).toEqual({ id: 'bare', initialActions: [] });
	});
});

describe('uniqueAssetSlug', () => {
	it.each([
		['Portrait Image Player P1', [], 'portrait-image-player-p1'],
		['  --Hello, World!--  ', [], 'hello-world'],
		['!!!', [], 'asset'],
		['a', ['a'], 'a-2'],
		['a', ['a', 'a-2', 'a-3'], 'a-4']
	])('%j with %j used gives %j', (base, used, expected) => {
		const usedIds = new Set(used);
		expect(uniqueAssetSlug(base, usedIds)).toBe(expected);
		expect(usedIds.has(expected)).toBe(true);
	});
});
