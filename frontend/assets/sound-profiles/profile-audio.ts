/**
 * Where the sound profiles of an owner keep their audio: the story's audio records unless an editor
 * is given another store (the asset-pack maker's project).
 */
import { storyAudio, type AudioAsset } from '$model';
import { deleteAudioAssets } from '../registry/asset-edits';

export interface ProfileAudioRecords {
	/** Writes an edited audio (its name, its file) into its record. */
	update(audio: AudioAsset): void;
	/** Deletes the audio records (each once) and takes their ids out of every sound profile. */
	remove(audioIds: readonly string[]): void;
}

export const storyProfileAudio: ProfileAudioRecords = {
	update: (audio) => storyAudio.updateAudio(audio),
	remove: (audioIds) => deleteAudioAssets(audioIds)
};
