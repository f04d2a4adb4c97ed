/**
 * The test sheet: 4 columns and 3 rows of 8 px frames, each frame one solid colour made from its
 * cell, so a strip's pixels tell which frames it holds and in what order.
 */
import type { CollisionBox } from '$model';
import type { AnimationDraft } from '$assets/strips/animation-draft';

/** What the page shows, as the editors hand it back. */
export interface PageState {
	animations: AnimationDraft[];
	box: CollisionBox;
}

export const sheetFrame = 8;
export const sheetColumns = 4;
export const sheetRows = 3;

export function cellColour(col: number, row: number): [number, number, number, number] {
	return [40 + col * 60, 30 + row * 90, 200, 255];
}

/** The sheet as a PNG blob. */
export async function drawSheet(): Promise<Blob> {
	const canvas = document.createElement('canvas');
	canvas.width = sheetColumns * sheetFrame;
	canvas.height = sheetRows * sheetFrame;
	const context = canvas.getContext('2d')!;
	for (let row = 0; row < sheetRows; row++) {
		for (let col = 0; col < sheetColumns; col++) {
			const [r, g, b] = cellColour(col, row);
			context.fillStyle = `rgb(${r}, ${g}, ${b})`;
			context.fillRect(col * sheetFrame, row * sheetFrame, sheetFrame, sheetFrame);
		}
	}
	return new Promise((resolve, reject) =>
		canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no sheet'))), 'image/png')
	);
}

/** The colour at the centre of every frame of a strip, left to right. */
export async function stripColours(strip: Blob, frame = sheetFrame): Promise<number[][]> {
	const bitmap = await createImageBitmap(strip);
	const canvas = document.createElement('canvas');
	canvas.width = bitmap.width;
	canvas.height = bitmap.height;
	const context = canvas.getContext('2d')!;
	context.drawImage(bitmap, 0, 0);
	const colours: number[][] = [];
	for (let x = frame / 2; x < bitmap.width; x += frame) {
		colours.push(Array.from(context.getImageData(x, frame / 2, 1, 1).data));
	}
	return colours;
}
