/**
 * The animations of an NPC's character or of the player, as the animation inputs offer and extend
 * them: which ids an input lists, how animations created from an input join their owner, and how
 * a created movement set joins an NPC animation set value.
 */
import type { AnimationSet } from '$model';

export type MovementAnimationRole = keyof AnimationSet;

/** The eight movement roles with their labels, in the order the inputs show them. */
export const movementAnimationRoles: readonly { role: MovementAnimationRole; label: string }[] = [
	{ role: 'up', label: 'Up animation' },
	{ role: 'down', label: 'Down animation' },
	{ role: 'left', label: 'Left animation' },
	{ role: 'right', label: 'Right animation' },
	{ role: 'idleUp', label: 'Idle up animation' },
	{ role: 'idleDown', label: 'Idle down animation' },
	{ role: 'idleLeft', label: 'Idle left animation' },
	{ role: 'idleRight', label: 'Idle right animation' }
];

/** Roles mapped to animation ids, as a create dialog reports them and an animation set value holds them. */
export type AnimationRoleSet = Partial<Record<MovementAnimationRole, string>>;

/** What owns animations: a character, or the story's player. */
export interface AnimationOwner {
	animations?: string[];
	animationSet?: AnimationSet;
}

const isId = (entry: unknown): entry is string => typeof entry === 'string' && entry !== '';

/** The owner's animations, the animations of its movement set and the current id: no empties, no repeats. */
export function characterAnimationIds(
	owner: AnimationOwner | null | undefined,
	currentId?: string
): string[] {
	const ids = [
		...(Array.isArray(owner?.animations) ? owner.animations : []),
		...Object.values(owner?.animationSet && typeof owner.animationSet === 'object' ? owner.animationSet : {}),
		currentId
	];
	return [...new Set(ids.filter(isId))];
}

/**
 * The owner with the created animations appended to its `animations` (those it lacks) and the role
 * set, when given, merged over its `animationSet`. Nothing new and no role set: the owner itself.
 */
export function addAnimationsToOwner<T extends AnimationOwner>(
	owner: T,
	createdIds: readonly string[],
	roleSet?: AnimationRoleSet | null
): T {
	const known = Array.isArray(owner.animations) ? owner.animations : [];
	const added = [...new Set(createdIds.filter(isId))].filter((id) => !known.includes(id));
	if (added.length === 0 && !roleSet) return owner;
	const next: T = { ...owner, animations: [...known, ...added] };
	if (roleSet) next.animationSet = { ...(owner.animationSet ?? {}), ...withoutEmpty(roleSet) };
	return next;
}

function withoutEmpty(roleSet: AnimationRoleSet): AnimationRoleSet {
	return Object.fromEntries(Object.entries(roleSet).filter(([, id]) => isId(id))) as AnimationRoleSet;
}

/**
 * An animation set value after a set was created from the picker of `usedRole`: the created roles
 * are merged over it, except that the used role keeps an animation it already had.
 */
export function mergeCreatedRoleSet(
	animations: AnimationRoleSet,
	roleSet: AnimationRoleSet,
	usedRole: MovementAnimationRole
): AnimationRoleSet {
	const merged: AnimationRoleSet = { ...animations, ...withoutEmpty(roleSet) };
	if (isId(animations[usedRole])) merged[usedRole] = animations[usedRole];
	return merged;
}

/**
 * The "ignore the next pick once" rule: after a creation that an input handled itself (a role set
 * merged or handed on), the pick the picker reports right after it is not taken.
 */
export class PickAfterCreation {
	private skip = false;

	/** The next pick is to be ignored. */
	skipNextPick(): void {
		this.skip = true;
	}

	/** Whether a reported pick is to be taken; a skipped one uses up the skip. */
	takes(): boolean {
		if (!this.skip) return true;
		this.skip = false;
		return false;
	}
}
