/**
 * The asset previews' strip player draws the animated portraits of the dialogue boxes and the
 * dialogue editor's lists (in place of their still first frame); the asset picker and the strip
 * player also take the place of the detail editors' plain select and still frame. The editor's
 * client hooks call it once.
 */
import { setPickerSeams } from '$assets/picker-seams';
import AssetPicker from '$assets/picker/AssetPicker.svelte';
import { setStripPreviewComponent } from '$runtime/overlay/strip-preview';
import AnimationStripPreview from './AnimationStripPreview.svelte';

export function installAssetPreviews(): () => void {
	const putBackStrip = setStripPreviewComponent(AnimationStripPreview);
	const putBackEditors = setPickerSeams({
		assetPicker: AssetPicker,
		animationStripPreview: AnimationStripPreview
	});
	return () => {
		putBackEditors();
		putBackStrip();
	};
}
