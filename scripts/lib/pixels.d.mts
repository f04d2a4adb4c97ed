// Types of the pixel and sound writers, for the TypeScript tests that draw their fixtures.
export type Color = readonly number[];
export interface Canvas {
	width: number;
	height: number;
	data: Uint8Array;
}
export declare function canvas(width: number, height: number): Canvas;
export declare function rgba(hex: string): number[];
export declare function setPixel(c: Canvas, x: number, y: number, color: Color | undefined): void;
export declare function fillRect(c: Canvas, x: number, y: number, w: number, h: number, color: Color): void;
export declare function drawRows(
	c: Canvas,
	rows: string[],
	palette: Record<string, Color>,
	x?: number,
	y?: number,
	scale?: number
): void;
export declare function encodePng(c: Canvas): Buffer;
/** 8-bit mono WAV from samples in -1..1. */
export declare function encodeWav(samples: number[], sampleRate: number): Buffer;
export declare function pngFrom(
	width: number,
	height: number,
	colorAt: (x: number, y: number) => Color
): Buffer;
