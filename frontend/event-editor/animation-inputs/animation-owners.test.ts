import { describe, expect, it } from 'vitest';
import {
	addAnimationsToOwner,
	characterAnimationIds,
	mergeCreatedRoleSet,
	movementAnimationRoles,
	PickAfterCreation
} from './animation-owners';

describe('the animations an input lists', () => {
	it.each([
		['nothing', undefined, undefined, []],
		[
			'the list, then the set, then the current id',
			{ animations: ['a', 'b'], animationSet: { up: 'u', down: 'b' } },
			'c',
			['a', 'b', 'u', 'c']
		],
		['no empties or repeats', { animations: ['a', '', 'a'], animationSet: { up: '', left: 'a' } }, '', ['a']],
		['a current id the owner lacks', { animations: [] }, 'gone', ['gone']]
	])('%s', (_case, owner, current, expected) => {
		expect(characterAnimationIds(owner, current)).toEqual(expected);
	});
});

describe('adding created animations to their owner', () => {
	const owner = { id: 'c1', animations: ['a'], animationSet: { up: 'a', down: 'd0' } };

	it('appends only the new ids and leaves the set alone without a role set', () => {
		const next = addAnimationsToOwner(owner, ['a', 'b', 'c', 'b']);
		expect(next).toEqual({ id: 'c1', animations: ['a', 'b', 'c'], animationSet: { up: 'a', down: 'd0' } });
		expect(owner.animations).toEqual(['a']);
	});

	it('nothing new and no role set: the owner itself, unchanged', () => {
		expect(addAnimationsToOwner(owner, ['a'])).toBe(owner);
		expect(addAnimationsToOwner(owner, [], null)).toBe(owner);
	});

	it('merges a role set over the owner set, even when no id is new', () => {
		expect(addAnimationsToOwner(owner, ['a'], { up: 'u2', idleUp: 'i2' })).toEqual({
			id: 'c1',
			animations: ['a'],
			animationSet: { up: 'u2', down: 'd0', idleUp: 'i2' }
		});
	});

	it('gives an owner without lists its first ones', () => {
		expect(
			addAnimationsToOwner({ name: 'x' } as { name: string; animations?: string[] }, ['n1'], { left: 'n1' })
		).toEqual({ name: 'x', animations: ['n1'], animationSet: { left: 'n1' } });
	});
});

describe('a set created from one role of an NPC animation set', () => {
	const created = { up: 'new-up', down: 'new-down', left: 'new-left', idleUp: 'new-idle' };

	it('keeps the used role when it already held an animation; the other roles take the new set', () => {
		expect(
			mergeCreatedRoleSet({ up: 'old-up', right: 'old-right', down: 'old-down' }, created, 'up')
		).toEqual({
			up: 'old-up',
			down: 'new-down',
			left: 'new-left',
			right: 'old-right',
			idleUp: 'new-idle'
		});
	});

	it.each([
		['empty', { up: '' }],
		['absent', {}]
	])('the used role takes the new animation when it was %s', (_case, before) => {
		expect(mergeCreatedRoleSet(before, created, 'up').up).toBe('new-up');
	});

	it('a used role the set does not name keeps what it had', () => {
		expect(mergeCreatedRoleSet({ right: 'r' }, created, 'right').right).toBe('r');
		expect(mergeCreatedRoleSet({}, created, 'right')).not.toHaveProperty('right');
	});
});

it('the eight roles, in order, with their labels', () => {
	expect(movementAnimationRoles.map(({ role, label }) => `${role}: ${label}`)).toEqual([
		'up: Up animation',
		'down: Down animation',
		'left: Left animation',
		'right: Right animation',
		'idleUp: Idle up animation',
		'idleDown: Idle down animation',
		'idleLeft: Idle left animation',
		'idleRight: Idle right animation'
	]);
});

it('a skipped pick is skipped once', () => {
	const gate = new PickAfterCreation();
	expect(gate.takes()).toBe(true);
	gate.skipNextPick();
	expect([gate.takes(), gate.takes()]).toEqual([false, true]);
});
