/**
 * What the create-animation dialog makes: one still animation from a picture, or one animation per
 * draft of a sprite sheet (each cut into its own strip), and in its NPC mode a character that
 * plays them. Every record is handed to the target at the end, after every strip was written: a
 * create that fails on the way adds nothing (the files it wrote stay).
 */
import { toKey, type AnimationAsset, type AnimationSet } from '$model';
import { uploadAsset } from '../registry/asset-files';
import type { AnimationDraft } from '../strips/animation-draft';
import { buildAnimationStrip } from '../strips/build-animation-strip';
import { CreateMessage, stripNotSavedMessage } from './create-texts';
import { storyRecordTarget, type CreatedRecordLists, type NewNpc, type RecordTarget } from './record-target';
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

function newNpc(
	target: RecordTarget,
	options: NpcOptions,
	ids: string[],
	animationSet: AnimationSet
): NewNpc {
	const name = options.name.trim() || 'Untitled NPC';
	return { id: target.newId('npcs'), name, key: toKey(name), animations: [...ids], animationSet };
}

/** Hands the records to the target and answers what the dialog reports. */
function addAll(
	target: RecordTarget,
	animations: AnimationAsset[],
	roles: RoleMap | null,
	npc: NewNpc | null
): CreatedAnimations {
	const records: Partial<CreatedRecordLists> = { animations };
	if (npc) records.npcs = [npc];
	try {
		target.add(records);
	} catch (error) {
		throw failed(npc ? `NPC "${npc.name}"` : 'the animations', error);
	}
	const ids = animations.map((record) => record.id);
	return npc ? { ids, roles, characterId: npc.id } : { ids, roles };
}

export interface StaticAnimationInput {
	/** The uploaded picture's reference and a URL it loads from. */
	reference: string;
	url: string;
	hidden: boolean;
	/** Makes a character of the picture (the NPC mode). */
	npc?: NpcOptions;
	/** Where the records go (the open story unless told otherwise). */
	target?: RecordTarget;
}

/** One still animation of the whole picture ("static_image", or the NPC's name), and in the NPC mode its character. */
export async function createStaticAnimation(input: StaticAnimationInput): Promise<CreatedAnimations> {
	const target = input.target ?? storyRecordTarget;
	let size;
	try {
		size = await loadImageSize(input.url);
	} catch (error) {
		throw failed('the image', error);
	}
	const record: AnimationAsset = {
		id: target.newId('animations'),
		name: input.npc ? input.npc.name.trim() || 'Untitled' : 'static_image',
		url: input.reference,
		frameWidth: size.width,
		frameHeight: size.height,
		frameRate: 1,
		margin: 0,
		spacing: 0
	};
	if (input.hidden || (input.npc && target.hidesNpcAnimations)) record.hidden = true;
	const npc = input.npc ? newNpc(target, input.npc, [record.id], staticNpcAnimationSet(record.id)) : null;
	return addAll(target, [record], null, npc);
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
	target?: RecordTarget;
}

/**
 * For each draft in order its strip is cut and written (prefix "anim"); a strip that gets no
 * reference stops the create with "Failed to save animation strip.". Then all the animations (a
 * later draft's role wins over an earlier one's) and, in the NPC mode, the character with the
 * roles as its animation set are added at once.
 */
export async function createSheetAnimations(input: SheetAnimationsInput): Promise<CreatedAnimations> {
	const target = input.target ?? storyRecordTarget;
	const records: AnimationAsset[] = [];
	const reserved = new Set<string>();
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
		if (!reference) throw new CreateMessage(stripNotSavedMessage);
		const record: AnimationAsset = {
			id: target.newId('animations', reserved),
			name,
			url: reference,
			frameWidth: input.frameWidth,
			frameHeight: input.frameHeight,
			frameRate: draft.frameRate > 0 ? draft.frameRate : 4,
			margin: 0,
			spacing: 0
		};
		if (input.hidden || (input.npc && target.hidesNpcAnimations)) record.hidden = true;
		reserved.add(record.id);
		records.push(record);
		if (draft.role) roles[draft.role] = record.id;
	}
	const anyRole = Object.keys(roles).length > 0;
	const ids = records.map((record) => record.id);
	const npc = input.npc ? newNpc(target, input.npc, ids, npcAnimationSet(roles)) : null;
	return addAll(target, records, anyRole ? roles : null, npc);
}

/** Every draft has a name that is not blank (and there is at least one). */
export function draftsReady(drafts: readonly AnimationDraft[]): boolean {
	return drafts.length > 0 && drafts.every((draft) => draft.name.trim() !== '');
}
