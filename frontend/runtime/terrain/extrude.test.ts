import { describe, expect, it } from 'vitest';
import { extrudeRgba, extrudedTextureKey, type RgbaImage } from './extrude';

/** A sheet whose every pixel encodes its own position: R = x, G = y, B = 7, A = 255. */
function positionSheet(width: number, height: number): RgbaImage {
	const data = new Uint8ClampedArray(width * height * 4);
	for (let y = 0; y < height; y++)
		for (let x = 0; x < width; x++) data.set([x, y, 7, 255], (x + y * width) * 4);
	return { width, height, data };
}

const pixel = (image: RgbaImage, x: number, y: number) => {
	const i = (x + y * image.width) * 4;
	return [image.data[i], image.data[i + 1]];
};

describe('extrudeRgba', () => {
	it('pads every tile of a 48 x 32 sheet at 16 px with copies of its edges and corners', () => {
		const out = extrudeRgba(positionSheet(48, 32), 16, 16)!;
		expect([out.width, out.height]).toEqual([54, 36]);
		// [destination x, y] -> [source x, y]
		const cases: [number, number, number, number][] = [
			[1, 1, 0, 0], // first tile, first pixel
			[0, 0, 0, 0], // its top-left corner pad
			[17, 0, 15, 0], // its top-right corner pad
			[0, 17, 0, 15], // bottom-left corner pad
			[17, 17, 15, 15], // bottom-right corner pad
			[5, 0, 4, 0], // top pad copies the top row
			[5, 17, 4, 15], // bottom pad copies the bottom row
			[0, 9, 0, 8], // left pad copies the left column
			[17, 9, 15, 8], // right pad copies the right column
			[18, 0, 16, 0], // second tile's top-left corner: its own pixel, not the first tile's
			[19, 1, 16, 0],
			[35, 0, 31, 0],
			[36, 18, 32, 16], // last tile (2, 1)
			[53, 35, 47, 31],
			[53, 20, 47, 17],
			[40, 35, 35, 31]
		];
		for (const [dx, dy, sx, sy] of cases) expect(pixel(out, dx, dy), `at ${dx},${dy}`).toEqual([sx, sy]);
		// Nothing is left transparent.
		for (let i = 3; i < out.data.length; i += 4) expect(out.data[i]).toBe(255);
	});

	it('drops partial tiles and refuses sheets without a whole tile or with sizes not above 0', () => {
		const out = extrudeRgba(positionSheet(50, 33), 16, 16)!;
		expect([out.width, out.height]).toEqual([54, 36]);
		expect(extrudeRgba(positionSheet(15, 40), 16, 16)).toBeNull();
		expect(extrudeRgba(positionSheet(48, 32), 0, 16)).toBeNull();
		expect(extrudeRgba(positionSheet(48, 32), 16, -16)).toBeNull();
	});

	it('names the extruded texture by key, tile size and extrusion', () => {
		expect(extrudedTextureKey('grass', 16, 16)).toBe('extruded__grass__16x16__e1');
	});
});
