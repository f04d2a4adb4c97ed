/**
 * Lets the game framework load in the unit tests' DOM, which has no 2D canvas: a canvas asked for
 * a 2D context gets one that draws nothing and reads back transparent pixels. Import it before
 * the framework. Tests that use it build game objects by hand; nothing is rendered.
 */
const original = HTMLCanvasElement.prototype.getContext;

function blankContext(canvas: HTMLCanvasElement): unknown {
	const pixels = (width: number, height: number) => ({
		width,
		height,
		data: new Uint8ClampedArray(Math.max(1, width * height) * 4)
	});
	return new Proxy(
		{ canvas, getImageData: (_x: number, _y: number, w: number, h: number) => pixels(w, h) },
		{
			get(target, key) {
				if (key in target) return target[key as keyof typeof target];
				return () => undefined;
			},
			set() {
				return true;
			}
		}
	);
}

HTMLCanvasElement.prototype.getContext = function (
	this: HTMLCanvasElement,
	kind: string,
	...rest: unknown[]
) {
	const context = (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
	return context ?? (kind === '2d' ? blankContext(this) : null);
} as typeof original;
