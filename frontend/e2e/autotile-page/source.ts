/**
 * Synthetic autotile sources: every quarter of every source tile is one flat colour made from the
 * tile and the quarter, so each pixel of a generated sheet tells where it was copied from.
 */

/** The colour of quarter q (TL, TR, BL, BR) of source tile [c, r]. */
export function quarterColour(
	column: number,
	row: number,
	quarter: number
): [number, number, number, number] {
	return [20 + column * 45, 20 + row * 80, 40 + quarter * 60, 255];
}

/** A source of `columns` x 3 tiles at tile size T; `firstTile` repaints tile [0, 0] in one colour. */
export function drawSource(
	tileSize: number,
	columns: number,
	firstTile?: [number, number, number]
): HTMLCanvasElement {
	const canvas = document.createElement('canvas');
	canvas.width = columns * tileSize;
	canvas.height = 3 * tileSize;
	const context = canvas.getContext('2d')!;
	const half = Math.floor(tileSize / 2);
	for (let row = 0; row < 3; row++)
		for (let column = 0; column < columns; column++)
			for (let quarter = 0; quarter < 4; quarter++) {
				const right = quarter % 2 === 1;
				const bottom = quarter >= 2;
				const [r, g, b] = quarterColour(column, row, quarter);
				context.fillStyle = `rgb(${r}, ${g}, ${b})`;
				context.fillRect(
					column * tileSize + (right ? half : 0),
					row * tileSize + (bottom ? half : 0),
					right ? tileSize - half : half,
					bottom ? tileSize - half : half
				);
			}
	if (firstTile) {
		context.fillStyle = `rgb(${firstTile.join(', ')})`;
		context.fillRect(0, 0, tileSize, tileSize);
	}
	return canvas;
}

export function pngBlob(canvas: HTMLCanvasElement): Promise<Blob> {
	return new Promise((resolve, reject) =>
		canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no png'))), 'image/png')
	);
}

/** The RGBA pixels of an image at a URL, base64-encoded, with its size. */
export async function pixelsOf(url: string): Promise<{ width: number; height: number; rgba: string }> {
	const image = new Image();
	image.crossOrigin = 'anonymous';
	await new Promise((loaded, failed) => {
		image.onload = loaded;
		image.onerror = () => failed(new Error('the image does not load'));
		image.src = url;
	});
	const canvas = document.createElement('canvas');
	canvas.width = image.naturalWidth;
	canvas.height = image.naturalHeight;
	const context = canvas.getContext('2d')!;
	context.drawImage(image, 0, 0);
	const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
	let binary = '';
	for (let i = 0; i < data.length; i += 0x8000)
		binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
	return { width: canvas.width, height: canvas.height, rgba: btoa(binary) };
}
