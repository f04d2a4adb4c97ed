import { encodeWav, pngFrom } from '../../scripts/lib/pixels.mjs';

/** A PNG of one solid RGBA colour. */
export function solidPng(width: number, height: number, rgba: [number, number, number, number]): Buffer {
	return pngFrom(width, height, () => rgba);
}

/** A mono WAV holding a sine tone. */
export function toneWav(seconds: number, sampleRate = 22050, frequency = 440): Buffer {
	const samples = Array.from(
		{ length: Math.round(seconds * sampleRate) },
		(_, i) => 0.25 * Math.sin((2 * Math.PI * frequency * i) / sampleRate)
	);
	return encodeWav(samples, sampleRate);
}

/** The asset-scheme URL of a local file; mirrors the host's asset_url_from_path. */
export function assetUrl(absolutePath: string): string {
	return 'asset://localhost/' + encodeURIComponent(absolutePath);
}
