/**
 * The maker's NPC editor over the pack being made: an NPC's name and key, its animation set, and
 * the records its portraits and dialogue sounds own in the maker's project.
 */
import {
	dropOwnedAnimation,
	type OpenCreateAnimations,
	type PortraitMediaHooks
} from '$assets/characters/owned-media';
import { noScriptRewrite, takenNpcKeysIn, uniqueKey } from '$assets/characters/key-renames';
import type { NpcRecordStore } from '$assets/characters/npc-records';
import type { ProfileAudioRecords } from '$assets/sound-profiles/profile-audio';
import {
	type AnimationAsset,
	type AudioAsset,
	type Character,
	type ImageAsset,
	type PortraitSourceType
} from '$model';
import type { MakerProjectState } from '../project/maker-project.svelte';
import {
	animationSlots,
	defaultAnimationConfig,
	emptyAnimationSet,
	makeMakerAssetId,
	type MakerRecord
} from '../project/maker-records';

const isRecord = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The name is set; the key follows it unless the name gives an empty key, with a number when
 * another NPC of the pack has it or it is "player" or "none".
 */
export function renameMakerNpc(npc: Character, name: string, others: unknown = []): void {
	npc.name = name;
	const key = uniqueKey(name, takenNpcKeysIn(others, npc.id));
	if (key !== '') npc.key = key;
}

/**
 * Gives the NPC what the editor works on: the three lists, and an animation set with each of the
 * eight slots ("" where none, or where the stored value is not text).
 */
export function ensureNpcShape(npc: Character): void {
	if (!Array.isArray(npc.animations)) npc.animations = [];
	if (!Array.isArray(npc.portraits)) npc.portraits = [];
	if (!Array.isArray(npc.dialogueSoundProfiles)) npc.dialogueSoundProfiles = [];
	if (!isRecord(npc.animationSet)) {
		npc.animationSet = emptyAnimationSet();
		return;
	}
	const set = npc.animationSet as Record<string, unknown>;
	for (const slot of animationSlots) if (typeof set[slot] !== 'string') set[slot] = '';
}

const frameValue = (value: unknown, fallback: number) =>
	typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** A hidden image record for a portrait's picture; answers its id. */
export function addPortraitImage(project: MakerProjectState, url: string, name: string): string {
	const record: ImageAsset = { id: makeMakerAssetId('image'), name, url, hidden: true };
	project.getCollection('images').push(record as MakerRecord);
	return record.id;
}

/** A hidden animation record for a portrait's strip, with the frame values given (else the defaults). */
export function addPortraitAnimation(
	project: MakerProjectState,
	url: string,
	name: string,
	frames?: Partial<Record<keyof typeof defaultAnimationConfig, unknown>>
): string {
	const record: AnimationAsset = {
		id: makeMakerAssetId('animation'),
		name,
		url,
		hidden: true,
		frameWidth: frameValue(frames?.frameWidth, defaultAnimationConfig.frameWidth),
		frameHeight: frameValue(frames?.frameHeight, defaultAnimationConfig.frameHeight),
		frameRate: frameValue(frames?.frameRate, defaultAnimationConfig.frameRate),
		margin: frameValue(frames?.margin, defaultAnimationConfig.margin),
		spacing: frameValue(frames?.spacing, defaultAnimationConfig.spacing)
	};
	project.getCollection('animations').push(record as MakerRecord);
	return record.id;
}

/**
 * A portrait's former picture or strip: removed from the maker's images ("static") or animations
 * ("animated") when it is hidden and no portrait of any NPC still points at it.
 */
export function releasePortraitAsset(
	project: MakerProjectState,
	assetId: string,
	sourceType: PortraitSourceType | string
): void {
	if (typeof assetId !== 'string' || assetId === '') return;
	const stillShown = project.project.assets.npcs.some(
		(npc) =>
			isRecord(npc) &&
			Array.isArray(npc.portraits) &&
			npc.portraits.some((portrait) => isRecord(portrait) && portrait.assetId === assetId)
	);
	if (stillShown) return;
	const category = sourceType === 'animated' ? 'animations' : 'images';
	const record = project.getCollection(category).find((candidate) => candidate.id === assetId);
	if (!isRecord(record) || record.hidden !== true) return;
	project.removeAsset(category, assetId);
}

/** Deletes the audio records (each id once) and takes their ids out of every NPC's sound profiles. */
export function removeMakerAudio(project: MakerProjectState, audioIds: readonly string[]): void {
	for (const id of new Set(audioIds)) if (typeof id === 'string') project.removeAsset('audio', id);
}

/** Puts an edited copy in place of the record with its id (nothing when that record is gone). */
function replaceRecord(
	project: MakerProjectState,
	category: 'animations' | 'audio',
	record: AnimationAsset | AudioAsset
): void {
	const list = project.getCollection(category);
	const index = list.findIndex((candidate) => candidate.id === record.id);
	if (index >= 0) list[index] = { ...record } as MakerRecord;
}

export function makerPortraitMedia(project: MakerProjectState): Required<PortraitMediaHooks> {
	return {
		cleanupPortraitMedia: (assetId, sourceType) => releasePortraitAsset(project, assetId, sourceType),
		createPortraitImage: (reference, name) => addPortraitImage(project, reference, name),
		createPortraitAnimation: (reference, name, frames) =>
			addPortraitAnimation(project, reference, name, frames),
		updatePortraitAnimationAsset: (animation) => replaceRecord(project, 'animations', animation),
		findPortraitAnimation: (id) =>
			project.getCollection('animations').find((record) => record.id === id) as AnimationAsset | undefined
	};
}

export function makerProfileAudio(project: MakerProjectState): ProfileAudioRecords {
	return {
		update: (audio) => replaceRecord(project, 'audio', audio),
		remove: (audioIds) => removeMakerAudio(project, audioIds)
	};
}

/** Where the maker opens its create dialogs from the NPC editor; each button is disabled without one. */
export interface MakerNpcCreateSeams {
	openCreateAnimations?: OpenCreateAnimations;
	openCreateAudio?: (done: (audioId: string) => void) => void;
}

export function makerNpcStore(project: MakerProjectState, seams: MakerNpcCreateSeams = {}): NpcRecordStore {
	return {
		renameNpc: (npc, name) => renameMakerNpc(npc, name, project.getCollection('npcs')),
		animations: {
			// The record stays in the pack: only the NPC lets go of it.
			remove: (live, animationId) => dropOwnedAnimation(live, animationId),
			update: (animation) => replaceRecord(project, 'animations', animation)
		},
		portraitMedia: makerPortraitMedia(project),
		audio: makerProfileAudio(project),
		rewriteScripts: noScriptRewrite,
		openCreateAnimations: seams.openCreateAnimations,
		openCreateAudio: seams.openCreateAudio
	};
}
