import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeMap, currentStory, type Action, type ActionEntry, type Character } from '$model';
import { resetModel, storyWithMaps } from '$model/testing/fake-game';
import { mapScenesCreated } from '$runtime/game-stores';
import ActionParameterForm from '../parameter-form/ActionParameterForm.svelte';
import { setAnimationPicker } from './animation-picker-seam';
import NpcAnimationInput from './NpcAnimationInput.svelte';
import { registerAnimationInputs } from './register';
import ScriptedAnimationPicker from './testing/ScriptedAnimationPicker.svelte';
import { scriptedCreation } from './testing/scripted-creation';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), afterNavigate: () => {} }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/editor/s1/maps/A/a1') } }));
vi.mock('$env/dynamic/public', () => ({ env: {} }));

let apps: ReturnType<typeof mount>[] = [];
let cleanups: (() => void)[] = [];

function render<Props extends Record<string, unknown>>(component: Component<Props>, props: Props) {
	const target = document.createElement('div');
	document.body.appendChild(target);
	apps.push(mount(component, { target, props }));
	flushSync();
	return target;
}

const renderForm = (action: ActionEntry) =>
	render(ActionParameterForm as Component<{ action: ActionEntry; onchange: () => void }>, {
		action,
		onchange: () => {}
	});

const baker = (): Character => ({
	id: 'c1',
	name: 'Baker',
	key: 'baker',
	description: '',
	animations: ['bake', 'wave'],
	animationSet: { up: 'walk-up', down: 'walk-down' }
});

function click(target: ParentNode, selector: string, name: string) {
	const button = [...target.querySelectorAll<HTMLButtonElement>(`${selector} button`)].find(
		(entry) => entry.textContent === name
	)!;
	button.click();
	flushSync();
}

function choose(select: HTMLSelectElement, value: string) {
	select.value = value;
	select.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

function bakerStory() {
	const story = storyWithMaps({
		id: 'A',
		initialActions: [
			{ id: 's1', type: 'spawnNPCAction', name: 'Spawn NPC', inGameCharacterId: 'npc1', characterId: 'c1' }
		]
	});
	story.characters = [baker()];
	story.animations = [
		{ id: 'bake', name: 'Baking', url: '' },
		{ id: 'wave', name: 'Waving', url: '' },
		{ id: 'walk-up', name: 'Walk up', url: '' },
		{ id: 'other', name: 'Not the baker', url: '' }
	] as never;
	story.player.animations = ['p-idle'];
	return story;
}

beforeEach(() => {
	const game = resetModel(bakerStory());
	activeMap.setStartScene('A');
	game.getScene('A')!.create();
	cleanups.push(registerAnimationInputs());
	scriptedCreation.ids = [];
	scriptedCreation.roleSet = null;
});

afterEach(() => {
	for (const app of apps) unmount(app);
	for (const cleanup of cleanups) cleanup();
	apps = [];
	cleanups = [];
	document.body.innerHTML = '';
});

describe('with the plain picker', () => {
	it('a page shown before the map scene exists offers the NPC and its animations once the scene appears', async () => {
		const game = resetModel(bakerStory());
		activeMap.setStartScene('A');
		const action: Action = {
			id: 'p1',
			type: 'playNpcAnimationAction',
			animation: { inGameCharacterId: 'npc1', animationId: '' }
		};
		const target = renderForm(action);
		const options = (index: number) =>
			[...target.querySelectorAll('select')[index].options].map((option) => option.text);
		expect(options(0)).toEqual(['No NPC selected']);
		game.getScene('A')!.create();
		// The game's map scene announces its creation; the stand-in scene does not, so the test does.
		mapScenesCreated.update((count) => count + 1);
		await tick();
		flushSync();
		expect(options(0)).toEqual(['No NPC selected', 'Baker (From action: Spawn NPC)']);
		expect(target.querySelector('select')!.value).toBe('npc1');
		expect(options(1)).toEqual(['No animation selected', 'Baking', 'Waving', 'Walk up', 'walk-down']);
	});

	it("choosing an NPC clears the animation; the picker lists only that NPC's character's animations", () => {
		const action: Action = {
			id: 'p1',
			type: 'playNpcAnimationAction',
			animation: { inGameCharacterId: '', animationId: 'stale' }
		};
		const target = renderForm(action);
		const [npc] = target.querySelectorAll('select');
		expect(target.querySelectorAll('select')).toHaveLength(1);
		choose(npc, 'npc1');
		expect(action.animation).toEqual({ inGameCharacterId: 'npc1', animationId: '' });
		const picker = target.querySelectorAll('select')[1];
		expect([...picker.options].map((option) => option.text)).toEqual([
			'No animation selected',
			'Baking',
			'Waving',
			'Walk up',
			'walk-down'
		]);
		choose(picker, 'wave');
		expect(action.animation).toEqual({ inGameCharacterId: 'npc1', animationId: 'wave' });
	});

	it('an animation set shows the eight role pickers once an NPC is chosen; a pick fills its role', () => {
		const action: Action = {
			id: 'm1',
			type: 'setNpcMovementAnimationsAction',
			animationSet: { inGameCharacterId: 'npc1', animations: { down: 'bake' } }
		};
		const target = renderForm(action);
		const pickers = [...target.querySelectorAll<HTMLSelectElement>('select[aria-label]')];
		expect(pickers.map((select) => select.getAttribute('aria-label'))).toEqual([
			'Up animation',
			'Down animation',
			'Left animation',
			'Right animation',
			'Idle up animation',
			'Idle down animation',
			'Idle left animation',
			'Idle right animation'
		]);
		expect(pickers[1].value).toBe('bake');
		choose(pickers[6], 'wave');
		expect(action.animationSet).toEqual({
			inGameCharacterId: 'npc1',
			animations: { down: 'bake', idleLeft: 'wave' }
		});
		choose(target.querySelector('select')!, '');
		expect(action.animationSet).toEqual({ inGameCharacterId: '', animations: {} });
	});
});

describe('animations created from the picker', () => {
	beforeEach(() => cleanups.push(setAnimationPicker(ScriptedAnimationPicker)));

	it('an NPC set: the used role keeps its animation, the others take the new set, the pick after it is ignored', () => {
		const action: Action = {
			id: 'm1',
			type: 'setNpcMovementAnimationsAction',
			animationSet: { inGameCharacterId: 'npc1', animations: { up: 'bake', right: 'wave' } }
		};
		const target = renderForm(action);
		scriptedCreation.ids = ['n-up', 'n-down', 'n-left'];
		scriptedCreation.roleSet = { up: 'n-up', down: 'n-down', left: 'n-left' };
		expect(target.querySelector('[data-picker="Up animation"]')?.getAttribute('data-offers-roles')).toBe(
			'true'
		);
		click(target, '[data-picker="Up animation"]', 'Create');
		expect(action.animationSet).toEqual({
			inGameCharacterId: 'npc1',
			animations: { up: 'bake', right: 'wave', down: 'n-down', left: 'n-left' }
		});
		// The form's input does not hand the set to the NPC, but the animations join its character.
		const character = currentStory().characters[0];
		expect(character.animations).toEqual(['bake', 'wave', 'n-up', 'n-down', 'n-left']);
		expect(character.animationSet).toEqual({ up: 'walk-up', down: 'walk-down' });
		// Only the one pick after the creation was skipped.
		click(target, '[data-picker="Up animation"]', 'Pick');
		expect(action.animationSet).toMatchObject({ animations: { up: 'picked-by-hand' } });
	});

	it('an NPC animation input outside the form gives a created set to the character too, then picks the new animation', () => {
		const onchange = vi.fn();
		const target = render(
			NpcAnimationInput as Component<{ value: unknown; onchange: (value: unknown) => void }>,
			{ value: { inGameCharacterId: 'npc1', animationId: '' }, onchange }
		);
		scriptedCreation.ids = ['n1', 'n2'];
		scriptedCreation.roleSet = { idleDown: 'n2' };
		click(target, '[data-picker="Animation"]', 'Create');
		expect(target.querySelector('[data-picker]')?.getAttribute('data-offers-roles')).toBe('false');
		expect(currentStory().characters[0]).toMatchObject({
			animations: ['bake', 'wave', 'n1', 'n2'],
			animationSet: { up: 'walk-up', down: 'walk-down', idleDown: 'n2' }
		});
		expect(onchange).toHaveBeenLastCalledWith({ inGameCharacterId: 'npc1', animationId: 'n2' });
	});

	it("a walk set made from the player's movement action fills every role parameter; the player keeps its set", () => {
		const action: Action = { id: 'w1', type: 'setPlayerMovementAnimationsAction', up: 'p-idle', down: '' };
		const target = renderForm(action);
		const setBefore = structuredClone(currentStory().player.animationSet);
		scriptedCreation.ids = ['w-up', 'w-down', 'w-left', 'w-right', 'w-idle'];
		scriptedCreation.roleSet = {
			up: 'w-up',
			down: 'w-down',
			left: 'w-left',
			right: 'w-right',
			idleUp: 'w-idle',
			idleDown: 'w-idle',
			idleLeft: 'w-idle',
			idleRight: 'w-idle'
		};
		expect(target.querySelector('[data-picker]')?.getAttribute('data-offers-roles')).toBe('true');
		click(target, '[data-picker="picker"]', 'Create');
		expect(action).toMatchObject(scriptedCreation.roleSet);
		expect(currentStory().player.animations).toEqual([
			'p-idle',
			'w-up',
			'w-down',
			'w-left',
			'w-right',
			'w-idle'
		]);
		expect(currentStory().player.animationSet).toEqual(setBefore);
	});

	it('in any other player action no roles are offered and the created animation is picked', () => {
		const action: Action = { id: 'pp', type: 'playPlayerAnimationAction', animationId: '' };
		const target = renderForm(action);
		expect(target.querySelector('[data-picker]')?.getAttribute('data-offers-roles')).toBe('false');
		scriptedCreation.ids = ['jump'];
		scriptedCreation.roleSet = { up: 'jump' };
		click(target, '[data-picker="picker"]', 'Create');
		expect(action.animationId).toBe('jump');
		expect(action).not.toHaveProperty('up');
		expect(currentStory().player.animations).toEqual(['p-idle', 'jump']);
	});
});
