/** "data:" URLs as references: recognising them, decoding their bytes, naming the file they become. */

/** True when the reference, trimmed, begins "data:" in any case. */
export function isDataUrl(reference: unknown): reference is string {
	return typeof reference === 'string' && /^data:/i.test(reference.trim());
}

const dataUrlForm = /^data:([^,]*?)(;base64)?,(.*)$/is;

function decodeBase64(payload: string): Uint8Array | null {
	const clean = payload.replace(/\s+/g, '');
	try {
		const text = atob(clean);
		const bytes = new Uint8Array(text.length);
		for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
		return bytes;
	} catch {
		return null;
	}
}

/**
 * The bytes of "data:[<type>][;base64],<payload>": base64 decoded, any other payload
 * percent-decoded and encoded as UTF-8. Any other form (or a malformed payload) gives null.
 */
export function decodeDataUrl(reference: string): Uint8Array | null {
	const match = dataUrlForm.exec(String(reference ?? '').trim());
	if (!match) return null;
	const [, , base64, payload] = match;
	if (base64) return decodeBase64(payload);
	try {
		return new TextEncoder().encode(decodeURIComponent(payload));
	} catch {
		return null;
	}
}

const extensionsByType: Readonly<Record<string, string>> = Object.freeze({
	'image/png': '.png',
	'image/apng': '.png',
	'image/jpeg': '.jpg',
	'image/jpg': '.jpg',
	'image/gif': '.gif',
	'image/webp': '.webp',
	'image/avif': '.avif',
	'image/bmp': '.bmp',
	'image/svg+xml': '.svg',
	'audio/mpeg': '.mp3',
	'audio/mp3': '.mp3',
	'audio/ogg': '.ogg',
	'audio/wav': '.wav',
	'audio/wave': '.wav',
	'audio/x-wav': '.wav',
	'audio/flac': '.flac',
	'audio/aac': '.aac',
	'audio/mp4': '.m4a',
	'audio/webm': '.webm',
	'application/json': '.json',
	'text/plain': '.txt'
});

/** The MIME type a "data:" URL declares, lower-cased ("" when none). */
export function dataUrlMimeType(reference: string): string {
	const match = dataUrlForm.exec(String(reference ?? '').trim());
	return match ? (match[1].split(';')[0] ?? '').trim().toLowerCase() : '';
}

/**
 * The file name a "data:" URL's bytes get inside a pack: short, with the extension of its MIME
 * type ("embedded.png"; "embedded" when the type is unknown).
 */
export function dataUrlFileName(reference: string): string {
	return `embedded${extensionsByType[dataUrlMimeType(reference)] ?? ''}`;
}
