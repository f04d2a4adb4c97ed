import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storyAnimations, storyStore, type Character } from '$model';
import { setUpTestProject, settle, typeInto, type TestProject } from '../testing/create-harness';
import CharacterAssetsPage from './CharacterAssetsPage.svelte';
import { characterRoute } from './character-route';

const location = vi.hoisted(() => ({
	url: new URL('http://localhost/editor/qm_1_a/project-assets/npcs/c1')
}));
vi.mock('$app/state', () => ({ page: location }));
vi.mock('$app/navigation', () => ({ goto: vi.fn() }));

let project: TestProject;
afterEach(() => {
	project.restore();
	vi.restoreAllMocks();
});

const bob = (): Character => ({
	id: 'c1',
	name: 'Bob',
	key: 'bob',
	description: '',
	animations: ['walk'],
	animationSet: {},
	portraits: [],
	dialogueSoundProfiles: []
});

describe('the character pages of the assets route', () => {
	beforeEach(() => {
		project = setUpTestProject({
			characters: [bob(), { id: 'c2', name: 'Al', key: 'al', description: '' }],
			animations: [
				{
					id: 'walk',
					name: 'walk',
					url: 'walk.png',
					frameWidth: 16,
					frameHeight: 16,
					frameRate: 4,
					margin: 0,
					spacing: 0
				}
			]
		});
	});

	it('opening an NPC writes nothing; a change writes that NPC only, over edits made elsewhere meanwhile', async () => {
		const sets = vi.fn();
		const stop = storyStore.subscribe(sets);
		sets.mockClear();
		const root = project.mount(CharacterAssetsPage, {});
		await settle();
		expect(root.querySelector('[data-testid="npc-editor"]')).not.toBeNull();
		expect(sets).not.toHaveBeenCalled();

		// Edits elsewhere while the editor is open: another record and a map.
		storyAnimations.updateAnimation({ ...storyAnimations.findAnimation('walk')!, name: 'stroll' });
		project.story().maps[0].name = 'Renamed map';
		storyStore.set(project.story());
		await settle();

		const field = root.querySelector<HTMLInputElement>('input[placeholder="NPC name..."]')!;
		typeInto(field, 'Robert');
		field.dispatchEvent(new Event('change', { bubbles: true }));
		await settle();
		stop();
		const story = project.story();
		expect(story.characters!.map(({ name, key }) => `${name}/${key}`)).toEqual(['Robert/robert', 'Al/al']);
		expect(story.animations![0].name).toBe('stroll');
		expect(story.maps[0].name).toBe('Renamed map');
	});

	it.each([
		['/editor/f/project-assets/player', { kind: 'player' }],
		['/editor/f/project-assets/npcs', { kind: 'npcs' }],
		['/editor/f/project-assets/npcs/a%20b', { kind: 'npc', id: 'a b' }],
		['/editor/f/project-assets/npcs/%E0%A4%A', { kind: 'npcs' }],
		['/editor/f/project-assets/images', { kind: 'other' }],
		['/editor/f/maps/m1', { kind: 'other' }]
	])('reads %s', (path, route) => {
		expect(characterRoute(path)).toEqual(route);
	});
});
