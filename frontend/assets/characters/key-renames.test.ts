import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	createDialogueLayout,
	createPortrait,
	currentStory,
	deepCopy,
	defaultStory,
	storyStore,
	type Character,
	type DialogueSoundProfile,
	type Story
} from '$model';
import { createDialogueSoundProfile } from '$runtime/dialogue/typing-sounds';
import {
	renameDialogueKeyReferences,
	renameLayout,
	renameLayoutKey,
	renameNpc,
	renamePortrait,
	renameSoundProfile
} from './key-renames';

/** A story whose first map holds the scripts: two at the start, one in an event's nested conditional. */
function storyWith(scripts: string[], extra: Partial<Story> = {}): Story {
	const story = { ...deepCopy(defaultStory), ...deepCopy(extra) } as Story;
	const [first, second, nested = ''] = scripts;
	const map = story.maps[0];
	map.initialActions = [
		{ id: 'a1', type: 'dialogueAction', dialogueSource: first ?? '' },
		{ id: 'a2', type: 'showTextAction', text: '@portrait bob happy' },
		{ id: 'a3', type: 'dialogueAction', dialogueSource: second ?? '' }
	] as never;
	map.storyEvents = [
		{
			id: 'e1',
			name: 'Event',
			actions: [
				{
					id: 'c1',
					isConditional: true,
					variableId: 'v',
					comparison: 'equals',
					eqaulsTo: true,
					actions: [
						{
							id: 'c2',
							isConditional: true,
							variableId: 'v',
							comparison: 'equals',
							eqaulsTo: true,
							actions: [{ id: 'a4', type: 'dialogueAction', dialogueSource: nested }]
						}
					]
				}
			]
		}
	] as never;
	return story;
}

function scriptsOf(story: Story): string[] {
	const map = story.maps[0] as unknown as {
		initialActions: { dialogueSource?: string }[];
		storyEvents: { actions: { actions: { actions: { dialogueSource?: string }[] }[] }[] }[];
	};
	return [
		map.initialActions[0].dialogueSource!,
		map.initialActions[2].dialogueSource!,
		map.storyEvents[0].actions[0].actions[0].actions[0].dialogueSource!
	];
}

describe('renameDialogueKeyReferences', () => {
	it.each([
		{
			what: 'an NPC key in both commands, nothing that only starts with it, nothing at the very end',
			kind: 'npc',
			from: 'bob',
			to: 'robert',
			owner: '',
			scripts: [
				'@portrait bob happy\nHi\n@dialogue_sound bob soft',
				'@portrait bobby happy\n@dialogue_sound  bob\tloud',
				'Bye\n@portrait bob'
			],
			want: [
				'@portrait robert happy\nHi\n@dialogue_sound robert soft',
				'@portrait bobby happy\n@dialogue_sound  robert\tloud',
				'Bye\n@portrait bob'
			]
		},
		{
			what: 'a portrait key of one owner, at the very end of the text too',
			kind: 'portrait',
			from: 'happy',
			to: 'very_happy',
			owner: 'bob',
			scripts: [
				'Hi\n@portrait bob happy',
				'@portrait alice happy\n@portrait bob happy2',
				'@portrait bob happy\nYes'
			],
			want: [
				'Hi\n@portrait bob very_happy',
				'@portrait alice happy\n@portrait bob happy2',
				'@portrait bob very_happy\nYes'
			]
		},
		{
			what: 'keys with regular-expression characters and "$" taken literally',
			kind: 'portrait',
			from: 'a.b$1',
			to: '$&x$1',
			owner: 'n+(1)',
			scripts: ['@portrait n+(1) a.b$1 Hi', '@portrait n+(1) aXb$1 Hi', '@portrait nn(1) a.b$1'],
			want: ['@portrait n+(1) $&x$1 Hi', '@portrait n+(1) aXb$1 Hi', '@portrait nn(1) a.b$1']
		},
		{
			what: 'a layout key in the owner place of sound commands only',
			kind: 'dialogue-layout',
			from: 'box',
			to: 'panel',
			owner: '',
			scripts: ['@dialogue_sound box soft', '@portrait box happy', '@dialogue_sound boxy soft'],
			want: ['@dialogue_sound panel soft', '@portrait box happy', '@dialogue_sound boxy soft']
		},
		{
			what: 'a sound profile key of one owner',
			kind: 'dialogue-sound-profile',
			from: 'soft',
			to: 'quiet',
			owner: 'box',
			scripts: ['@dialogue_sound box soft', '@dialogue_sound bob soft', 'x\n@dialogue_sound box soft'],
			want: ['@dialogue_sound box quiet', '@dialogue_sound bob soft', 'x\n@dialogue_sound box quiet']
		}
	])('rewrites $what', ({ kind, from, to, owner, scripts, want }) => {
		const story = storyWith(scripts);
		renameDialogueKeyReferences(story, from, to, kind, owner);
		expect(scriptsOf(story)).toEqual(want);
		// Other action types are never touched.
		expect((story.maps[0].initialActions[1] as unknown as { text: string }).text).toBe('@portrait bob happy');
	});

	it.each([
		{
			what: 'command words in any case, as the game reads them',
			kind: 'npc',
			from: 'bob',
			to: 'robert',
			owner: '',
			scripts: ['@Portrait bob happy\n@DIALOGUE_SOUND bob soft', '  @PoRtRaIt  bob happy\r\nHi', ''],
			want: ['@Portrait robert happy\n@DIALOGUE_SOUND robert soft', '  @PoRtRaIt  robert happy\r\nHi', '']
		},
		{
			what: 'no line the game does not play with the key: speech, a key split over lines, a blank after "@", another case of the key, "none"',
			kind: 'npc',
			from: 'bob',
			to: 'robert',
			owner: '',
			scripts: [
				'Ann: see @portrait bob happy',
				'@portrait bob\nhappy\n@ portrait bob happy',
				'@portrait Bob happy'
			],
			want: [
				'Ann: see @portrait bob happy',
				'@portrait bob\nhappy\n@ portrait bob happy',
				'@portrait Bob happy'
			]
		},
		{
			what: 'an owner key "None": the game clears with it',
			kind: 'npc',
			from: 'None',
			to: 'robert',
			owner: '',
			scripts: ['@portrait None happy', '@dialogue_sound None soft', ''],
			want: ['@portrait None happy', '@dialogue_sound None soft', '']
		},
		{
			what: 'a portrait key after a capitalised command, not one on the next line',
			kind: 'portrait',
			from: 'happy',
			to: 'glad',
			owner: 'bob',
			scripts: ['@PORTRAIT bob happy', '@portrait bob\nhappy', '@portrait\tbob\thappy\tnow'],
			want: ['@PORTRAIT bob glad', '@portrait bob\nhappy', '@portrait\tbob\tglad\tnow']
		},
		{
			what: 'a layout key and a profile key after a capitalised command',
			kind: 'dialogue-layout',
			from: 'box',
			to: 'panel',
			owner: '',
			scripts: ['@Dialogue_Sound box soft', '@dialogue_sound\nbox soft', ''],
			want: ['@Dialogue_Sound panel soft', '@dialogue_sound\nbox soft', '']
		},
		{
			what: 'a profile key after a capitalised command',
			kind: 'dialogue-sound-profile',
			from: 'soft',
			to: 'quiet',
			owner: 'box',
			scripts: ['@DIALOGUE_sound box soft', 'x @dialogue_sound box soft', ''],
			want: ['@DIALOGUE_sound box quiet', 'x @dialogue_sound box soft', '']
		}
	])('rewrites exactly the lines the game plays: $what', ({ kind, from, to, owner, scripts, want }) => {
		const story = storyWith(scripts);
		renameDialogueKeyReferences(story, from, to, kind, owner);
		expect(scriptsOf(story)).toEqual(want);
	});

	it.each([
		{
			what: "an NPC's: not the lines that play a layout's profile of the same key",
			rename: ['narrator', 'nina', 'npc'],
			npcProfiles: ['soft'],
			want: [
				'@dialogue_sound nina soft\n@portrait nina happy',
				'@dialogue_sound narrator radio',
				'@dialogue_sound nina missing'
			]
		},
		{
			what: "a layout's: not the lines that play an NPC's profile of the same key",
			rename: ['narrator', 'box', 'dialogue-layout'],
			npcProfiles: ['soft'],
			want: [
				'@dialogue_sound narrator soft\n@portrait narrator happy',
				'@dialogue_sound box radio',
				'@dialogue_sound box missing'
			]
		},
		{
			what: "a layout's profile: not a line the NPC of the same key plays",
			rename: ['radio', 'static', 'dialogue-sound-profile', 'narrator', 'layout'],
			npcProfiles: ['soft', 'radio'],
			want: [
				'@dialogue_sound narrator soft\n@portrait narrator happy',
				'@dialogue_sound narrator radio',
				'@dialogue_sound narrator missing'
			]
		},
		{
			what: "a layout's profile, which the NPC of the same key lacks",
			rename: ['radio', 'static', 'dialogue-sound-profile', 'narrator', 'layout'],
			npcProfiles: ['soft'],
			want: [
				'@dialogue_sound narrator soft\n@portrait narrator happy',
				'@dialogue_sound narrator static',
				'@dialogue_sound narrator missing'
			]
		}
	])('an NPC and a layout sharing a key: renaming $what', ({ rename, npcProfiles, want }) => {
		const [from, to, kind, owner = '', ownerKind] = rename;
		const layout = createDialogueLayout('l1', 'Narrator');
		layout.dialogueSoundProfiles = [createDialogueSoundProfile('lp', 'Radio', 'radio')];
		const story = storyWith(
			[
				'@dialogue_sound narrator soft\n@portrait narrator happy',
				'@dialogue_sound narrator radio',
				'@dialogue_sound narrator missing'
			],
			{
				characters: [
					{
						id: 'n1',
						name: 'Narrator',
						key: 'narrator',
						description: '',
						dialogueSoundProfiles: npcProfiles.map((key) => createDialogueSoundProfile(`np-${key}`, key, key))
					}
				],
				gameUI: { ...deepCopy(defaultStory.gameUI), dialogLayouts: [layout] }
			}
		);
		renameDialogueKeyReferences(story, from, to, kind, owner, ownerKind as 'layout' | undefined);
		expect(scriptsOf(story)).toEqual(want);
	});

	it('changes nothing when the keys are equal, and skips scripts that are not text', () => {
		const story = storyWith(['@portrait bob happy', '', '']);
		(story.maps[0].initialActions[2] as unknown as { dialogueSource: unknown }).dialogueSource = 42;
		renameDialogueKeyReferences(story, 'bob', 'bob', 'npc');
		renameDialogueKeyReferences(story, 'bob', 'rob', 'npc');
		expect(scriptsOf(story)[0]).toBe('@portrait rob happy');
		expect((story.maps[0].initialActions[2] as unknown as { dialogueSource: unknown }).dialogueSource).toBe(
			42
		);
	});
});

describe('rename rules', () => {
	afterEach(() => {
		storyStore.set(deepCopy(defaultStory));
		vi.restoreAllMocks();
	});

	const npc = (id: string, name: string, key: string, portraitKeys: string[] = []): Character => ({
		id,
		name,
		key,
		description: '',
		portraits: portraitKeys.map((key, i) => ({ ...createPortrait(`${id}-p${i}`, key, key) }))
	});

	it('renames an NPC: the key follows the name, scripts move, and another NPC or the player is never taken over', () => {
		const bob = npc('c1', 'Bob', 'bob');
		storyStore.set(
			storyWith(['@portrait bob happy\n@dialogue_sound bob soft', '@portrait robert x', ''], {
				characters: [bob, npc('c2', 'Robert', 'robert')]
			})
		);
		const live = deepCopy(bob);
		renameNpc(live, 'Robert');
		expect(live).toMatchObject({ name: 'Robert', key: 'robert_2' });
		expect(scriptsOf(currentStory()).slice(0, 2)).toEqual([
			'@portrait robert_2 happy\n@dialogue_sound robert_2 soft',
			'@portrait robert x'
		]);

		renameNpc(live, 'Player');
		expect(live.key).toBe('player_2');
		// A name whose key is empty changes only the name.
		renameNpc(live, '!!!');
		expect(live).toMatchObject({ name: '!!!', key: 'player_2' });
	});

	it.each([
		{ what: '"None"', name: 'None', key: 'none_2' },
		{ what: '"none!"', name: 'none!', key: 'none_2' },
		{ what: '"Player"', name: 'Player', key: 'player_2' },
		{ what: "another NPC's name", name: 'Al', key: 'al_2' }
	])('an NPC renamed $what gets a key a line can reach, and its lines follow it', ({ name, key }) => {
		const bob = npc('c1', 'Bob', 'bob');
		storyStore.set(
			storyWith(['@portrait bob happy\n@dialogue_sound bob soft'], {
				characters: [bob, npc('c2', 'Al', 'al')]
			})
		);
		const live = deepCopy(bob);
		renameNpc(live, name);
		expect(live).toMatchObject({ name, key });
		expect(scriptsOf(currentStory())[0]).toBe(`@portrait ${key} happy\n@dialogue_sound ${key} soft`);
	});

	it('renaming an NPC whose key an NPC listed before it shares leaves that one its lines', () => {
		// Stored before keys were kept unique: the game plays "bob" lines with the first Bob.
		const first = npc('c1', 'Bob', 'bob');
		const second = npc('c2', 'Bob', 'bob');
		storyStore.set(storyWith(['@portrait bob happy'], { characters: [first, second] }));
		const live = deepCopy(second);
		renameNpc(live, 'Robert');
		expect(live).toMatchObject({ name: 'Robert', key: 'robert' });
		expect(scriptsOf(currentStory())[0]).toBe('@portrait bob happy');

		const liveFirst = deepCopy(first);
		renameNpc(liveFirst, 'Bobby');
		expect(scriptsOf(currentStory())[0]).toBe('@portrait bobby happy');
	});

	it('keeps the key and the name when the rewrite throws, and says so on the console', () => {
		const bob = npc('c1', 'Bob', 'bob');
		storyStore.set(storyWith(['@portrait bob happy'], { characters: [bob] }));
		const broken = currentStory();
		Object.defineProperty(broken, 'maps', {
			get() {
				throw new Error('boom');
			}
		});
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const live = deepCopy(bob);
		renameNpc(live, 'Rob');
		expect(live).toMatchObject({ name: 'Bob', key: 'bob' });
		expect(error).toHaveBeenCalledWith(
			'Failed to migrate dialogue sources for NPC key rename:',
			expect.any(Error)
		);
	});

	it.each([
		{ what: 'punctuation only', owner: 'player', name: '?!', changed: false },
		{ what: '"None"', owner: 'player', name: 'None', changed: false },
		{ what: '"none" on an NPC', owner: 'bob', name: 'none', changed: false },
		{ what: 'a key another portrait of the owner has', owner: 'bob', name: 'Sad', changed: false },
		{ what: 'a key a portrait of another owner has', owner: 'bob', name: 'Angry', changed: true },
		{ what: 'a new key', owner: 'player', name: 'Very Happy', changed: true }
	])('portrait name: $what', ({ owner, name, changed }) => {
		const bob = npc('c1', 'Bob', 'bob', ['happy', 'sad']);
		storyStore.set(
			storyWith([`@portrait ${owner} happy`], { characters: [bob, npc('c2', 'Al', 'al', ['angry'])] })
		);
		const live = deepCopy(bob.portraits!);
		renamePortrait(live, live[0], name, owner);
		expect(live[0]).toMatchObject(
			changed ? { name, key: expect.not.stringMatching(/^happy$/) } : { name: 'happy', key: 'happy' }
		);
		expect(scriptsOf(currentStory())[0]).toBe(
			changed ? `@portrait ${owner} ${live[0].key}` : `@portrait ${owner} happy`
		);
	});

	it('a portrait name whose key is unchanged changes only the name', () => {
		const portraits = [createPortrait('p1', 'Happy', 'happy')];
		renamePortrait(portraits, portraits[0], 'HAPPY!', 'player');
		expect(portraits[0]).toMatchObject({ name: 'HAPPY!', key: 'happy' });
	});

	it.each([
		{ what: 'an empty key', name: '...', want: { name: 'Sound 1', key: 'soft' } },
		{ what: "another profile's key", name: 'Loud', want: { name: 'Sound 1', key: 'soft' } },
		{ what: 'a new key', name: 'Quiet', want: { name: 'Quiet', key: 'quiet' } }
	])('sound profile name: $what', ({ name, want }) => {
		storyStore.set(storyWith(['@dialogue_sound box soft\n@dialogue_sound bob soft']));
		const profiles: DialogueSoundProfile[] = [
			createDialogueSoundProfile('s1', 'Sound 1', 'soft'),
			createDialogueSoundProfile('s2', 'Loud', 'loud')
		];
		renameSoundProfile(profiles, profiles[0], name, 'layout', 'box');
		expect(profiles[0]).toMatchObject(want);
		expect(scriptsOf(currentStory())[0]).toBe(`@dialogue_sound box ${want.key}\n@dialogue_sound bob soft`);
	});

	describe('dialogue layouts', () => {
		const layouts = () => {
			const a = createDialogueLayout('l1', 'Old Box');
			a.key = '';
			const b = createDialogueLayout('l2', 'Other');
			b.key = 'taken';
			return [a, b];
		};
		const setUp = () => {
			const story = storyWith(['@dialogue_sound old_box soft', '@dialogue_sound taken soft']);
			story.gameUI.dialogLayouts = layouts();
			storyStore.set(story);
			return story.gameUI.dialogLayouts[0];
		};

		it.each([
			{
				what: 'an empty key makes the effective key explicit',
				value: '  ',
				key: 'old_box',
				script: 'old_box'
			},
			{ what: 'the same key made explicit', value: 'Old Box', key: 'old_box', script: 'old_box' },
			{ what: "another layout's key is refused", value: 'Taken', key: '', script: 'old_box' },
			{ what: 'a new key moves the scripts', value: 'Panel', key: 'panel', script: 'panel' }
		])('command key: $what', ({ value, key, script }) => {
			const layout = deepCopy(setUp());
			renameLayoutKey(layout, value);
			expect(layout.key).toBe(key);
			expect(scriptsOf(currentStory()).slice(0, 2)).toEqual([
				`@dialogue_sound ${script} soft`,
				'@dialogue_sound taken soft'
			]);
		});

		it.each([
			{
				what: 'a new name renames the layout and moves its key',
				value: 'New Box',
				key: 'new_box',
				name: 'New Box'
			},
			{
				what: 'a name with an empty key keeps the old key, explicit',
				value: '***',
				key: 'old_box',
				name: '***'
			},
			{
				what: 'a name whose key is taken keeps the key, not the name',
				value: 'Taken',
				key: '',
				name: 'Taken'
			}
		])('layout name: $what', ({ value, key, name }) => {
			const layout = deepCopy(setUp());
			renameLayout(layout, value);
			expect(layout).toMatchObject({ key, name });
			expect(scriptsOf(currentStory())[0]).toBe(`@dialogue_sound ${key === '' ? 'old_box' : key} soft`);
		});
	});
});
