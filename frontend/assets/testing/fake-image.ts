/**
 * A stand-in for `Image` in component tests (the test DOM loads no pictures): setting `src` loads
 * at once with the natural size registered for the URL, or fails for an unknown URL.
 */
import { vi } from 'vitest';

const sizes = new Map<string, { width: number; height: number }>();
const suffixes = new Map<string, { width: number; height: number }>();

export function registerFakeImage(url: string, width: number, height: number): void {
	sizes.set(url, { width, height });
}

/** Every URL ending in `suffix` (an uploaded file's own name) loads with this size. */
export function registerFakeImageSuffix(suffix: string, width: number, height: number): void {
	suffixes.set(suffix, { width, height });
}

/** Forgets every registered size. */
export function resetFakeImages(): void {
	sizes.clear();
	suffixes.clear();
}

function sizeOf(url: string): { width: number; height: number } | undefined {
	const exact = sizes.get(url);
	if (exact) return exact;
	for (const [suffix, size] of suffixes) if (url.endsWith(suffix)) return size;
	return undefined;
}

class FakeImage {
	onload: (() => void) | null = null;
	onerror: (() => void) | null = null;
	crossOrigin: string | null = null;
	naturalWidth = 0;
	naturalHeight = 0;
	private source = '';

	get src(): string {
		return this.source;
	}

	set src(url: string) {
		this.source = url;
		queueMicrotask(() => {
			const size = sizeOf(url);
			if (!size) return this.onerror?.();
			this.naturalWidth = size.width;
			this.naturalHeight = size.height;
			this.onload?.();
		});
	}
}

/** Replaces the page's `Image` until `vi.unstubAllGlobals()`. */
export function installFakeImage(): void {
	vi.stubGlobal('Image', FakeImage);
}
