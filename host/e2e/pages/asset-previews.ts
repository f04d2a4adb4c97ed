// Test page for the real-host tests: a sound's play button and a strip preview of the project's
// assets folder, resolved through the real page bridge and the asset scheme.
import { mount } from 'svelte';
import AnimationStripPreview from '$assets/previews/AnimationStripPreview.svelte';
import AudioPreviewButton from '$assets/previews/AudioPreviewButton.svelte';
import { installProjectFileAccess } from '$shell/workspace/project-files';

installProjectFileAccess();

(window as unknown as Record<string, unknown>).qmAssetPreviews = {
	/** Shows a play button for the sound and a strip, both inside one preview container. */
	show(folder: string, audioKey: string, strip: string) {
		const container = document.createElement('div');
		container.className = 'group/preview-container';
		container.dataset.testid = 'previews';
		container.style.cssText =
			'position:fixed;left:20px;top:20px;width:200px;height:100px;z-index:9999;background:#fff';
		document.body.appendChild(container);
		const context = new Map([['folder_name', folder]]);
		mount(AudioPreviewButton, { target: container, props: { audioKey }, context });
		mount(AnimationStripPreview, {
			target: container,
			props: { src: strip, frameWidth: 8, frameHeight: 8, frameRate: 8 },
			context
		});
	}
};
