/**
 * The asset previews' strip player draws the animated portraits of the dialogue boxes and the
 * dialogue editor's lists (in place of their still first frame). The editor's client hooks call it once.
 */
import { setStripPreviewComponent } from '$runtime/overlay/strip-preview';
import AnimationStripPreview from './AnimationStripPreview.svelte';

export function installAssetPreviews(): () => void {
	return setStripPreviewComponent(AnimationStripPreview);
}
