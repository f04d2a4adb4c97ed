// Test page for the real-host tests: the asset registry, the strip builder and the asset URLs of
// the desktop editor, on the real page bridge and the real asset scheme.
import { listAssetFiles, uploadAsset } from '$assets/registry';
import { buildAnimationStrip } from '$assets/strips/build-animation-strip';
import { loadAssetUrl } from '$runtime/asset-urls';
import { installProjectFileAccess } from '$shell/workspace/project-files';

/** The colour at the centre of every frame of a strip, left to right (the canvas must be readable). */
async function frameColours(strip: Blob, frame: number): Promise<number[][]> {
	const url = URL.createObjectURL(strip);
	try {
		const image = new Image();
		await new Promise((loaded, failed) => {
			image.onload = loaded;
			image.onerror = () => failed(new Error('the strip does not decode'));
			image.src = url;
		});
		const canvas = document.createElement('canvas');
		canvas.width = image.naturalWidth;
		canvas.height = image.naturalHeight;
		const context = canvas.getContext('2d')!;
		context.drawImage(image, 0, 0);
		const colours: number[][] = [];
		for (let x = frame / 2; x < canvas.width; x += frame) {
			colours.push(Array.from(context.getImageData(x, frame / 2, 1, 1).data));
		}
		return colours;
	} finally {
		URL.revokeObjectURL(url);
	}
}

installProjectFileAccess();
(window as unknown as Record<string, unknown>).qmAssetLibrary = {
	uploadAsset,
	listAssetFiles,
	loadAssetUrl,
	buildAnimationStrip,
	frameColours
};
