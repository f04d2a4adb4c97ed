/**
 * What the NPC editor changes besides the NPC itself: its key, its animations' records, its
 * portraits' pictures and strips and its sound profiles' audio. The story's unless the editor is
 * given another store (the asset-pack maker's project).
 */
import type { Character } from '$model';
import type { ProfileAudioRecords } from '../sound-profiles/profile-audio';
import type { KeyScriptRewrite } from './key-renames';
import type { AnimationRecords, OpenCreateAnimations, PortraitMediaHooks } from './owned-media';

export interface NpcRecordStore {
	/** The "NPC name" field's rule (the name, and the key that follows it). */
	renameNpc(character: Character, name: string): void;
	animations: AnimationRecords;
	portraitMedia: PortraitMediaHooks;
	audio: ProfileAudioRecords;
	/** How renamed portraits and sound profiles take their scripts along. */
	rewriteScripts: KeyScriptRewrite;
	/** "Add animations" is disabled without it. */
	openCreateAnimations?: OpenCreateAnimations;
	/** "Create audio" is disabled without it. */
	openCreateAudio?: (done: (audioId: string) => void) => void;
}
