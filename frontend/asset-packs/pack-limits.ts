/**
 * How much a pack may unpack to. Packs come from strangers: a small file can declare gigabytes
 * (a "ZIP bomb"), so the reader checks the archive's directory against these limits before it
 * inflates anything, and stops any entry that inflates past what the directory declared: what it
 * holds in memory is bounded by the total, however well its entries compress.
 */

export interface PackReadLimits {
	/** Most bytes all entries together may unpack to. */
	maxUncompressedBytes: number;
	/**
	 * Highest uncompressed-to-compressed ratio of one entry; none by default, as ordinary media
	 * (a silent sound, a flat picture) compress far past any ratio and the total already bounds
	 * what a bomb can unpack to.
	 */
	maxCompressionRatio: number;
	/** Entries up to this size are not held to the ratio: they cannot hurt, whatever it is. */
	ratioExemptBytes: number;
	/** Most entries (files and folders) an archive may hold. */
	maxEntries: number;
	/** Most bytes `pack.json` may declare; it is read whole and parsed. */
	maxManifestBytes: number;
	/** Most records the seven collections of `pack.json` may hold together. */
	maxRecords: number;
}

export const defaultPackReadLimits: Readonly<PackReadLimits> = Object.freeze({
	maxUncompressedBytes: 1024 ** 3,
	maxCompressionRatio: Infinity,
	ratioExemptBytes: 64 * 1024,
	maxEntries: 50_000,
	maxManifestBytes: 16 * 1024 ** 2,
	maxRecords: 50_000
});

/** Nothing at or past 2 GiB is unpacked: ZIP tools that read sizes as signed 32-bit numbers differ there. */
const readerCeiling = 2 ** 31 - 1;

let current: PackReadLimits = { ...defaultPackReadLimits };

/** The limits in force. */
export function packReadLimits(): Readonly<PackReadLimits> {
	return current;
}

const isPositive = (value: unknown): value is number =>
	typeof value === 'number' && Number.isFinite(value) && value > 0;

/**
 * Changes some limits; values that are not positive numbers are ignored and the size limit never
 * goes past what the ZIP reader handles. The result puts back the limits that were in force.
 */
export function setPackReadLimits(changes: Partial<PackReadLimits>): () => void {
	const before = current;
	const next = { ...current };
	for (const key of Object.keys(defaultPackReadLimits) as (keyof PackReadLimits)[])
		if (isPositive(changes[key])) next[key] = changes[key];
	next.maxUncompressedBytes = Math.min(next.maxUncompressedBytes, readerCeiling);
	current = next;
	return () => {
		current = before;
	};
}

/** A byte count for a message: "1 GiB", "9.3 GiB", "512 KiB", "12 bytes". */
export function formatByteSize(bytes: number): string {
	if (!Number.isFinite(bytes)) return 'more than 8 PiB';
	const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'];
	let value = bytes;
	let unit = 0;
	while (value >= 1024 && unit < units.length - 1) {
		value /= 1024;
		unit++;
	}
	if (unit === 0) return `${bytes} bytes`;
	const shown = value >= 100 || Number.isInteger(value) ? Math.round(value).toString() : value.toFixed(1);
	return `${shown.replace(/\.0$/, '')} ${units[unit]}`;
}
