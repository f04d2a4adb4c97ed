/** The stored values of the animation inputs, read defensively, and the owners they point at. */
import { characters, inGameCharacters, type Character, type Story } from '$model';
import type { AnimationRoleSet } from './animation-owners';

export interface NpcAnimationValue {
	inGameCharacterId: string;
	animationId: string;
}

export interface NpcAnimationSetValue {
	inGameCharacterId: string;
	animations: AnimationRoleSet;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const record = (value: unknown) =>
	value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

export function readNpcAnimation(value: unknown): NpcAnimationValue {
	const entry = record(value);
	return { inGameCharacterId: text(entry.inGameCharacterId), animationId: text(entry.animationId) };
}

export function readNpcAnimationSet(value: unknown): NpcAnimationSetValue {
	const entry = record(value);
	const animations = Object.fromEntries(
		Object.entries(record(entry.animations)).filter(([, id]) => typeof id === 'string')
	) as AnimationRoleSet;
	return { inGameCharacterId: text(entry.inGameCharacterId), animations };
}

/** The character of an NPC the active map spawns, by the NPC's in-game id. */
export function characterOfInMapNpc(story: Story, inGameCharacterId: string): Character | undefined {
	if (!inGameCharacterId) return undefined;
	const spawned = inGameCharacters.getAllInMap().find((entry) => entry.id === inGameCharacterId);
	if (!spawned) return undefined;
	return (Array.isArray(story.characters) ? story.characters : []).find(
		(character) => character?.id === spawned.character
	);
}

/** Writes a changed character back (an unchanged one is not written). */
export function updateOwnerCharacter(before: Character, after: Character): void {
	if (after !== before) characters.updateCharacter(after);
}
