/**
 * Joins the NPC editor's "Add animations" and "Create audio" to the maker's create dialogs: the
 * page mounts one dialog of each (the animations one with roles shown), hands their handles here
 * and passes their reports on; each opening remembers whom to tell, and a dialog closed without
 * creating tells nobody. Without a dialog its button stays disabled.
 */
import type { MakerNpcCreateSeams } from './maker-npc-records';

export interface OpenableDialog {
	open(): void;
}

type AnimationsDone = Parameters<NonNullable<MakerNpcCreateSeams['openCreateAnimations']>>[0];
type AudioDone = Parameters<NonNullable<MakerNpcCreateSeams['openCreateAudio']>>[0];

export class MakerNpcCreateOpeners {
	animationsDialog = $state<OpenableDialog | undefined>();
	audioDialog = $state<OpenableDialog | undefined>();
	#animationsDone: AnimationsDone | null = null;
	#audioDone: AudioDone | null = null;

	/** The openers for `MakerNpcEditor`, each only while its dialog is there. */
	get seams(): MakerNpcCreateSeams {
		return {
			openCreateAnimations: this.animationsDialog
				? (done) => {
						this.#animationsDone = done;
						this.animationsDialog?.open();
					}
				: undefined,
			openCreateAudio: this.audioDialog
				? (done) => {
						this.#audioDone = done;
						this.audioDialog?.open();
					}
				: undefined
		};
	}

	/** The animations dialog's `oncreatedall`: every new id, and the roles when any was given. */
	animationsCreated = (ids: string[], roles?: Readonly<Partial<Record<string, string>>> | null): void => {
		const done = this.#animationsDone;
		this.#animationsDone = null;
		const given = roles
			? Object.fromEntries(
					Object.entries(roles).filter((entry): entry is [string, string] => typeof entry[1] === 'string')
				)
			: null;
		done?.(ids, given);
	};

	/** The audio dialog's `oncreated`. */
	audioCreated = (id: string): void => {
		const done = this.#audioDone;
		this.#audioDone = null;
		done?.(id);
	};
}
