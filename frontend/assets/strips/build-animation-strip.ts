/** Cuts a run of frames out of a sprite sheet into one horizontal strip, as a PNG. */
import { frameCount, runCells } from './animation-draft';

function loadImage(url: string): Promise<HTMLImageElement> {
	return new Promise((resolve, reject) => {
		const image = new Image();
		// Asset-scheme and blob images must not taint the canvas the strip is read back from.
		image.crossOrigin = 'anonymous';
		image.onload = () => resolve(image);
		image.onerror = () => reject(new Error('Failed to load image'));
		image.src = url;
	});
}

/**
 * A PNG strip of the run's frames, left to right in ascending order. Rejects with "Failed to load
 * image" or "Failed to create animation strip blob".
 */
export async function buildAnimationStrip(
	imageUrl: string,
	frameWidth: number,
	frameHeight: number,
	startCol: number,
	startRow: number,
	endCol: number,
	endRow: number
): Promise<Blob> {
	const image = await loadImage(imageUrl);
	const run = { startCol, startRow, endCol, endRow };
	const cells = runCells(run);
	const canvas = document.createElement('canvas');
	canvas.width = frameWidth * frameCount(run);
	canvas.height = frameHeight;
	const context = canvas.getContext('2d');
	if (context) {
		cells.forEach((cell, a) => {
			context.drawImage(
				image,
				cell.col * frameWidth,
				cell.row * frameHeight,
				frameWidth,
				frameHeight,
				a * frameWidth,
				0,
				frameWidth,
				frameHeight
			);
		});
	}
	const blob = await new Promise<Blob | null>((resolve) => {
		try {
			canvas.toBlob(resolve, 'image/png');
		} catch (error) {
			// A tainted canvas throws instead of answering.
			console.warn('[assets] Could not encode an animation strip', error);
			resolve(null);
		}
	});
	if (!blob) throw new Error('Failed to create animation strip blob');
	return blob;
}
