/**
 * Save slot ids name files ("slot-<slotId>.json" in the project's saves folder) and local-storage
 * keys, and they can come from a story's actions. Only letters, digits, "-" and "_" are accepted,
 * so an id can never reach outside the saves folder.
 */

export const maxSlotIdLength = 64;

const slotIdPattern = /^[A-Za-z0-9_-]+$/;

export function isValidSlotId(slotId: unknown): slotId is string {
	return (
		typeof slotId === 'string' &&
		slotId.length >= 1 &&
		slotId.length <= maxSlotIdLength &&
		slotIdPattern.test(slotId)
	);
}

/** The text of the error for a refused slot id. */
export function invalidSlotIdText(slotId: unknown): string {
	return `Invalid save slot name ${JSON.stringify(String(slotId))}: use 1 to ${maxSlotIdLength} letters, digits, "-" or "_".`;
}

/** Throws the refusal for an id that is not a valid slot id. */
export function checkSlotId(slotId: unknown): string {
	if (!isValidSlotId(slotId)) throw new Error(invalidSlotIdText(slotId));
	return slotId;
}
