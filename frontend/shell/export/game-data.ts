/**
 * The story as the exported game reads it: a copy made as JSON would make it, with the references
 * to packed files replaced by their addresses, serialised as one BSON document (`game.dat`).
 * Framework-free, so the tests of the desktop export can make the same bytes in Node.
 */
import { calculateObjectSize, serialize, setInternalBufferSize } from 'bson';

/** Whether JSON leaves this value out of an object (and writes null for it in an array). */
const isUnwritable = (value: unknown) =>
	value === undefined || typeof value === 'function' || typeof value === 'symbol';

/**
 * A copy of a document as JSON would give it back (`JSON.parse(JSON.stringify(value))`: `toJSON`
 * applied, -0 as 0, numbers that are not finite as null, undefined and functions left out of
 * objects and null in arrays, a cycle refused), in which every string, value or object key, that
 * is a key of `replacements` is its replacement. One walk over the document, whatever its strings
 * hold (quotes, backslashes, "$" patterns); no JSON text is made.
 */
export function rewrittenCopy(document: unknown, replacements: ReadonlyMap<string, string>): unknown {
	const open = new Set<object>();
	function copy(input: unknown, key: string): unknown {
		let value = input;
		if (
			typeof value === 'object' &&
			value !== null &&
			typeof (value as { toJSON?: unknown }).toJSON === 'function'
		)
			value = (value as { toJSON(key: string): unknown }).toJSON(key);
		if (value instanceof String || value instanceof Number || value instanceof Boolean)
			value = value.valueOf();
		if (typeof value === 'string') return replacements.get(value) ?? value;
		if (typeof value === 'number') return Number.isFinite(value) ? value + 0 : null; // -0 as 0
		if (typeof value === 'boolean' || value === null) return value;
		if (typeof value === 'bigint') throw new TypeError('Do not know how to serialize a BigInt');
		if (typeof value !== 'object') return undefined;
		if (open.has(value)) throw new TypeError('Converting circular structure to JSON');
		open.add(value);
		let result: unknown[] | Record<string, unknown>;
		if (Array.isArray(value)) {
			result = new Array<unknown>(value.length);
			for (let i = 0; i < value.length; i++) {
				const item = copy(value[i], String(i));
				result[i] = isUnwritable(item) ? null : item;
			}
		} else {
			result = {};
			for (const name of Object.keys(value)) {
				const item = copy((value as Record<string, unknown>)[name], name);
				if (!isUnwritable(item)) result[replacements.get(name) ?? name] = item;
			}
		}
		open.delete(value);
		return result;
	}
	return copy(document, '');
}

/** The story as one BSON document. */
export function serializeGameData(story: object): Uint8Array {
	// The library serialises into one shared buffer (17 MiB unless made larger) and does not check
	// its end, so the buffer is made as large as the document first.
	setInternalBufferSize(calculateObjectSize(story));
	return serialize(story);
}
