/**
 * What the create-animation dialog makes: one still animation from a picture, or one animation per
 * draft of a sprite sheet (each cut into its own strip), and in its NPC mode a character that
 * plays them. A failure takes out every record this create had added and says what failed.
 */
import {
	characters,
	generateId,
	storyAnimations,
	toKey,
	type AnimationAsset,
	type AnimationSet,
	type Character
} from '$model';
import { currentStory, idsOf } from '$model/stores/story-store';
import { uploadAsset } from '../registry/asset-files';
import type { AnimationDraft } from '../strips/animation-draft';
import { buildAnimationStrip } from '../strips/build-animation-strip';
import { CreatedRecords } from './created-records';
import { loadImageSize } from './sheet-image';

/** The movement roles chosen for the drafts: role → new animation id. */
export type RoleMap = Partial<Record<keyof AnimationSet, string>>;

export interface CreatedAnimations {
	ids: string[];
	/** The roles chosen, or null when no draft had one. */
	roles: RoleMap | null;
	/** The character made in the NPC mode. */
	characterId?: string;
}

export interface NpcOptions {
	/** The name typed into the dialog (trimmed; "Untitled NPC" when blank). */
	name: string;
}

const walkKeys = ['up', 'down', 'left', 'right'] as const;
const allRoleKeys = [...walkKeys, 'idleUp', 'idleDown', 'idleLeft', 'idleRight'] as const;

/** A create step that failed, named so the dialog's error line says what it was. */
export class CreateStepError extends Error {}

function failed(step: string, error: unknown): CreateStepError {
	const reason = error instanceof Error ? error.message : String(error);
	return new CreateStepError(`${step}: ${reason}`, { cause: error });
}

function newAnimationId(): string {
	return generateId('animation', idsOf(currentStory().animations));
}

function addAnimation(record: AnimationAsset, created: CreatedRecords): void {
	storyAnimations.addAnimation(record);
	created.note('animations', record.id);
}

/** The eight slots of an NPC's animation set from the chosen roles ("" where none was chosen). */
export function npcAnimationSet(roles: RoleMap | null): AnimationSet {
	const set: AnimationSet = {};
	for (const key of allRoleKeys) set[key] = roles?.[key] ?? '';
	return set;
}

/** The set of a one-picture NPC: the picture for the four walking directions, no idles. */
export function staticNpcAnimationSet(id: string): AnimationSet {
	return { up: id, down: id, left: id, right: id };
}

function addNpc(
	options: NpcOptions,
	ids: string[],
	animationSet: AnimationSet,
	created: CreatedRecords
): string {
	const name = options.name.trim() || 'Untitled NPC';
	try {
		const character: Character = characters.newCharacter();
		character.name = name;
		character.key = toKey(name);
		character.animations = [...ids];
		character.animationSet = animationSet;
		characters.addCharacter(character);
		created.note('characters', character.id);
		return character.id;
	} catch (error) {
		throw failed(`NPC "${name}"`, error);
	}
}

/** Runs a create: on failure the records it added are taken out again before the error goes on. */
async function undoneOnFailure<T>(work: (created: CreatedRecords) => Promise<T>): Promise<T> {
	const created = new CreatedRecords();
	try {
		return await work(created);
	} catch (error) {
		created.removeAll();
		throw error;
	}
}

export interface StaticAnimationInput {
	/** The uploaded picture's reference and a URL it loads from. */
	reference: string;
	url: string;
	hidden: boolean;
	/** Makes a character of the picture (the NPC mode). */
	npc?: NpcOptions;
}

/** One still animation of the whole picture ("static_image", or the NPC's name), and in the NPC mode its character. */
export function createStaticAnimation(input: StaticAnimationInput): Promise<CreatedAnimations> {
	return undoneOnFailure(async (created) => {
		let size;
		try {
			size = await loadImageSize(input.url);
		} catch (error) {
			throw failed('the image', error);
		}
		const record: AnimationAsset = {
			id: newAnimationId(),
			name: input.npc ? input.npc.name.trim() || 'Untitled' : 'static_image',
			url: input.reference,
			frameWidth: size.width,
			frameHeight: size.height,
			frameRate: 1,
			margin: 0,
			spacing: 0
		};
		if (input.hidden || input.npc) record.hidden = true;
		addAnimation(record, created);
		const ids = [record.id];
		if (!input.npc) return { ids, roles: null };
		const characterId = addNpc(input.npc, ids, staticNpcAnimationSet(record.id), created);
		return { ids, roles: null, characterId };
	});
}

export interface SheetAnimationsInput {
	folder: string;
	/** A URL the sheet loads from. */
	sheetUrl: string;
	frameWidth: number;
	frameHeight: number;
	drafts: readonly AnimationDraft[];
	hidden: boolean;
	npc?: NpcOptions;
}

/**
 * For each draft in order: its strip is cut and written (prefix "anim"), then its animation is
 * added. Then, in the NPC mode, the character with the roles as its animation set.
 */
export function createSheetAnimations(input: SheetAnimationsInput): Promise<CreatedAnimations> {
	return undoneOnFailure(async (created) => {
		const ids: string[] = [];
		const roles: RoleMap = {};
		for (const draft of input.drafts) {
			const name = draft.name.trim();
			let reference: string;
			try {
				const strip = await buildAnimationStrip(
					input.sheetUrl,
					input.frameWidth,
					input.frameHeight,
					draft.startCol,
					draft.startRow,
					draft.endCol,
					draft.endRow
				);
				reference = await uploadAsset(input.folder, strip, { prefix: 'anim' });
			} catch (error) {
				throw failed(`animation "${name}"`, error);
			}
			const record: AnimationAsset = {
				id: newAnimationId(),
				name,
				url: reference,
				frameWidth: input.frameWidth,
				frameHeight: input.frameHeight,
				frameRate: draft.frameRate > 0 ? draft.frameRate : 4,
				margin: 0,
				spacing: 0
			};
			if (input.hidden || input.npc) record.hidden = true;
			addAnimation(record, created);
			ids.push(record.id);
			if (draft.role) roles[draft.role] = record.id;
		}
		const anyRole = Object.keys(roles).length > 0;
		if (!input.npc) return { ids, roles: anyRole ? roles : null };
		const characterId = addNpc(input.npc, ids, npcAnimationSet(roles), created);
		return { ids, roles: anyRole ? roles : null, characterId };
	});
}

/** Every draft has a name that is not blank (and there is at least one). */
export function draftsReady(drafts: readonly AnimationDraft[]): boolean {
	return drafts.length > 0 && drafts.every((draft) => draft.name.trim() !== '');
}
