/**
 * ZIP archives built byte by byte, for tests and benchmarks that need what a well-behaved writer
 * never makes: names with control characters, duplicate entries, links, sizes that lie, ZIP64
 * sizes, deflate bombs.
 */
import { deflateRawSync } from 'node:zlib';

export interface HandEntry {
	/** The name as text (written as UTF-8) or as raw bytes. */
	name: string | Uint8Array;
	/** Another name for the entry's own header than the directory's (readers differ in which they use). */
	localName?: string;
	/** The entry's content (before compression). */
	data?: Uint8Array | string;
	/** Deflate the content (method 8); stored otherwise. */
	deflate?: boolean;
	/** Already compressed bytes to store as the entry's data, with method 8. */
	deflated?: Uint8Array;
	/** Sizes the directory declares in place of the real ones. */
	declaredUncompressed?: number;
	declaredCompressed?: number;
	/** Writes the sizes into a ZIP64 extra field (the 32-bit fields say 0xFFFFFFFF). */
	zip64?: boolean;
	/** A Unix symbolic link (its content is the link's target). */
	symlink?: boolean;
	/** A folder entry. */
	directory?: boolean;
	/** Writes only a directory record, pointing at the data of the earlier entry at this index. */
	sharesDataOf?: number;
	/** General purpose flags in place of 0x0800 (names in UTF-8); bit 0 marks encryption. */
	flags?: number;
	/** A compression method to declare in place of the one used. */
	method?: number;
	/** A unicode-path extra field in the directory record (with the CRC of the header's name). */
	unicodePath?: string;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
	let c = n;
	for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
	return c >>> 0;
});

export function crc32(bytes: Uint8Array): number {
	let crc = 0xffffffff;
	for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
	return (crc ^ 0xffffffff) >>> 0;
}

class ByteWriter {
	private parts: Uint8Array[] = [];
	length = 0;
	bytes(data: Uint8Array): this {
		this.parts.push(data);
		this.length += data.length;
		return this;
	}
	private number(value: number, size: 2 | 4 | 8): this {
		const data = new Uint8Array(size);
		const view = new DataView(data.buffer);
		if (size === 2) view.setUint16(0, value, true);
		else if (size === 4) view.setUint32(0, value >>> 0, true);
		else {
			view.setUint32(0, value % 2 ** 32, true);
			view.setUint32(4, Math.floor(value / 2 ** 32), true);
		}
		return this.bytes(data);
	}
	u16 = (value: number) => this.number(value, 2);
	u32 = (value: number) => this.number(value, 4);
	u64 = (value: number) => this.number(value, 8);
	join(): Uint8Array {
		const out = new Uint8Array(this.length);
		let at = 0;
		for (const part of this.parts) {
			out.set(part, at);
			at += part.length;
		}
		return out;
	}
}

const utf8 = (text: string) => new TextEncoder().encode(text);

/** The archive's bytes, entries in the given order. */
export function handZip(entries: HandEntry[]): Uint8Array {
	const out = new ByteWriter();
	const central = new ByteWriter();
	const offsets: number[] = [];
	for (const entry of entries) {
		const name = typeof entry.name === 'string' ? utf8(entry.name) : entry.name;
		const content = typeof entry.data === 'string' ? utf8(entry.data) : (entry.data ?? new Uint8Array(0));
		const compressed = entry.deflated ?? (entry.deflate ? new Uint8Array(deflateRawSync(content)) : content);
		const method = entry.method ?? (entry.deflated || entry.deflate ? 8 : 0);
		const flags = entry.flags ?? 0x0800;
		const uncompressed = entry.declaredUncompressed ?? content.length;
		const compressedSize = entry.declaredCompressed ?? compressed.length;
		const extra = new ByteWriter();
		if (entry.zip64) extra.u16(0x0001).u16(16).u64(uncompressed).u64(compressedSize);
		const extraBytes = extra.join();
		const size32 = (value: number) => (entry.zip64 ? 0xffffffff : value);
		const shared = entry.sharesDataOf !== undefined;
		const offset = shared ? offsets[entry.sharesDataOf!] : out.length;
		offsets.push(offset);
		const crc = crc32(content);
		const local = entry.localName === undefined ? name : utf8(entry.localName);
		if (!shared) {
			out
				.u32(0x04034b50)
				.u16(entry.zip64 ? 45 : 20)
				.u16(flags)
				.u16(method)
				.u16(0)
				.u16(0x21);
			out.u32(crc).u32(size32(compressedSize)).u32(size32(uncompressed));
			out.u16(local.length).u16(extraBytes.length).bytes(local).bytes(extraBytes).bytes(compressed);
		}

		const unixMode = entry.symlink ? 0o120777 : entry.directory ? 0o040755 : 0o100644;
		const external = ((unixMode << 16) >>> 0) | (entry.directory ? 0x10 : 0);
		central
			.u32(0x02014b50)
			.u16((3 << 8) | 45)
			.u16(entry.zip64 ? 45 : 20)
			.u16(flags)
			.u16(method);
		central.u16(0).u16(0x21).u32(crc).u32(size32(compressedSize)).u32(size32(uncompressed));
		const centralExtra = new ByteWriter().bytes(extraBytes);
		if (entry.unicodePath !== undefined) {
			const path = utf8(entry.unicodePath);
			centralExtra
				.u16(0x7075)
				.u16(5 + path.length)
				.bytes(Uint8Array.of(1))
				.u32(crc32(local))
				.bytes(path);
		}
		const centralExtraBytes = centralExtra.join();
		central.u16(name.length).u16(centralExtraBytes.length).u16(0).u16(0).u16(0).u32(external).u32(offset);
		central.bytes(name).bytes(centralExtraBytes);
	}
	const directory = central.join();
	const directoryOffset = out.length;
	out.bytes(directory);
	out.u32(0x06054b50).u16(0).u16(0).u16(entries.length).u16(entries.length);
	out.u32(directory.length).u32(directoryOffset).u16(0);
	return out.join();
}

/**
 * A raw deflate stream of `total` zero bytes, built from one compressed block of `block` zeros
 * repeated: the bytes of a bomb without deflating all of it.
 */
export function zerosDeflated(total: number, block = 1024 * 1024): Uint8Array {
	const { deflateRaw } = zlibBlocks(block);
	const count = Math.floor(total / block);
	const rest = total - count * block;
	const tail = new Uint8Array(deflateRawSync(new Uint8Array(rest)));
	const out = new Uint8Array(deflateRaw.length * count + tail.length);
	for (let i = 0; i < count; i++) out.set(deflateRaw, i * deflateRaw.length);
	out.set(tail, count * deflateRaw.length);
	return out;
}

/** One non-final, byte-aligned deflate block of `size` zeros that needs nothing before it. */
function zlibBlocks(size: number): { deflateRaw: Uint8Array } {
	// A full flush ends the block on a byte boundary and forgets the history, so the block can be
	// repeated as it is; the final block comes from a separate stream.
	const stream = deflateRawSync(new Uint8Array(size), { finishFlush: 3 /* Z_FULL_FLUSH */ });
	return { deflateRaw: new Uint8Array(stream) };
}

/** A `pack.json` text of the given collections (the rest empty). */
export function manifestText(
	assets: Record<string, unknown[]> = {},
	extra: Record<string, unknown> = {}
): string {
	return JSON.stringify({
		formatVersion: 2,
		name: 'Hand Pack',
		...extra,
		assets: {
			images: [],
			animations: [],
			audio: [],
			tilesets: [],
			autotiles: [],
			mapObjects: [],
			npcs: [],
			...assets
		}
	});
}
