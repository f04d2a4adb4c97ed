/**
 * Puts the asset picker wherever the event editor asks for an asset: the parameter form's asset
 * kinds and the animation inputs' picker. The Events tab calls it as it loads; the result takes
 * the picker out again.
 */
import { setAnimationPicker } from '$event-editor/animation-inputs/animation-picker-seam';
import { registerParameterInput } from '$event-editor/parameter-form/input-registry';
import AnimationPickerAdapter from './AnimationPickerAdapter.svelte';
import AssetParameterInput from './AssetParameterInput.svelte';
import { assetParameterKinds } from './picker-kinds';

export function registerAssetPickers(): () => void {
	const removals = [
		...assetParameterKinds.map((kind) => registerParameterInput(kind, AssetParameterInput)),
		setAnimationPicker(AnimationPickerAdapter)
	];
	return () => {
		for (const remove of removals.reverse()) remove();
	};
}
