/** Pictures drawn for the page: each 16 px frame one solid colour, so a strip's pixels tell its frames. */

export const frame = 16;

export function frameColour(col: number, row: number): [number, number, number] {
	return [40 + col * 40, 60 + row * 60, 180];
}

/** A sheet of `columns` x `rows` frames as a PNG blob. */
export function drawSheet(columns: number, rows: number): Promise<Blob> {
	const canvas = document.createElement('canvas');
	canvas.width = columns * frame;
	canvas.height = rows * frame;
	const context = canvas.getContext('2d')!;
	for (let row = 0; row < rows; row++) {
		for (let col = 0; col < columns; col++) {
			const [r, g, b] = frameColour(col, row);
			context.fillStyle = `rgb(${r}, ${g}, ${b})`;
			context.fillRect(col * frame, row * frame, frame, frame);
		}
	}
	return new Promise((resolve, reject) =>
		canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no sheet'))), 'image/png')
	);
}

/** The width of a picture and the colour at the centre of each of its frames, left to right. */
export async function framesOf(blob: Blob): Promise<{ width: number; height: number; colours: number[][] }> {
	const bitmap = await createImageBitmap(blob);
	const canvas = document.createElement('canvas');
	canvas.width = bitmap.width;
	canvas.height = bitmap.height;
	const context = canvas.getContext('2d')!;
	context.drawImage(bitmap, 0, 0);
	const colours: number[][] = [];
	for (let x = frame / 2; x < bitmap.width; x += frame)
		colours.push(Array.from(context.getImageData(x, frame / 2, 1, 1).data).slice(0, 3));
	return { width: bitmap.width, height: bitmap.height, colours };
}
