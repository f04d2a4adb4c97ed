/** What the save/load panel shows and names: slot labels, list keys, failures and new slot ids. */
import type { SaveSlotSummary } from '$runtime/saves/save-record';

/** The label a slot is shown and saved under: the edited label, else the stored one, else "Save <slotId>". */
export function saveSlotLabel(
	slotId: string,
	edited: string | undefined,
	stored: string | undefined
): string {
	const fallback = `Save ${slotId}`;
	return (edited || stored || fallback).trim() || fallback;
}

/** The browser's random UUIDs, or null where it has none (outside secure pages). */
function browserRandomUUID(): (() => string) | null {
	const random = globalThis.crypto;
	return typeof random?.randomUUID === 'function' ? () => random.randomUUID() : null;
}

/** A fresh slot id: "slot-" and a random UUID, or the time and eight random base-36 characters. */
export function newSaveSlotId(randomUUID: (() => string) | null = browserRandomUUID()): string {
	if (randomUUID) return `slot-${randomUUID()}`;
	const random = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
	return `slot-${Date.now()}-${random}`;
}

/** The name a new save gets when the user gave none: "Save" and the local date and time. */
export function defaultSaveName(now: Date = new Date()): string {
	return `Save ${now.toLocaleString()}`;
}

/** The list key of an entry: its slot, and where it is kept when that is not the slot's own place. */
export function slotEntryKey(slot: Pick<SaveSlotSummary, 'slotId' | 'source'>): string {
	return `${slot.source ?? ''}|${slot.slotId}`;
}

/** The line the panel shows for a failed save, load or delete: what failed and the error's first line. */
export function failureText(what: 'save' | 'load' | 'delete', error: unknown): string {
	const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
	const line = message.split('\n')[0].slice(0, 300);
	return `Could not ${what}${line ? `: ${line}` : '.'}`;
}
