/**
 * Opening a maker create dialog by a call (`open(preset?)`) rather than a property: each opening
 * mounts the editor's dialog afresh (`generation` keys it), so its fields are cleared before the
 * preset is applied, even when it was open already.
 */
import type { CreatePreset } from '$assets/create/create-texts';
import type { MakerCreatePreset } from '../maker-create-dialogs';

export class MakerDialogOpening {
	shown = $state(false);
	preset = $state<CreatePreset | null>(null);
	generation = $state(0);

	open = (preset?: MakerCreatePreset): void => {
		this.preset = preset ? { reference: preset.assetKey, baseName: preset.fileName } : null;
		this.generation++;
		this.shown = true;
	};

	close = (): void => {
		this.shown = false;
	};
}
