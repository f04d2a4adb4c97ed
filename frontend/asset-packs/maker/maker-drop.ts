/**
 * Files dropped or pasted onto the maker: which file is used, what kind each page takes, and when a
 * paste is the maker's to take. Pure: the page does the upload and opens the dialogs.
 */
import type { AssetPackPage } from '../pack-categories';
import { assertAssetPackFile } from '../pack-reader';

export const makerDropMessages = {
	firstFileOnly: 'Only the first file was used.',
	noCategory: 'Open an asset category before adding a file.',
	audioOnly: 'This category accepts audio file only.',
	imageOnly: 'This category accepts image file only.',
	failed: (how: 'drop' | 'paste', message: string) =>
		`${how === 'drop' ? 'Drop' : 'Paste'} failed: ${message}`
} as const;

const audioExtensions = /\.(mp3|wav|ogg|m4a|aac|flac|opus|webm)$/i;
const imageExtensions = /\.(png|jpe?g|gif|webp|bmp|svg|avif)$/i;

export function isAudioFile(file: File): boolean {
	return file.type.startsWith('audio/') || audioExtensions.test(file.name);
}

export function isImageFile(file: File): boolean {
	return file.type.startsWith('image/') || imageExtensions.test(file.name);
}

/** What to do with dropped or pasted files on a page (null: no page is shown). */
export type MakerDropPlan =
	| { kind: 'import-pack'; file: File; notices: string[] }
	| { kind: 'upload'; file: File; notices: string[] }
	| { kind: 'refuse'; notices: string[] };

export function planMakerDrop(files: readonly File[], page: AssetPackPage | null): MakerDropPlan {
	const file = files[0];
	const notices = files.length > 1 ? [makerDropMessages.firstFileOnly] : [];
	if (!file) return { kind: 'refuse', notices: [] };
	if (page === 'asset-pack-settings') {
		try {
			assertAssetPackFile(file);
		} catch (error) {
			return { kind: 'refuse', notices: [...notices, (error as Error).message] };
		}
		return { kind: 'import-pack', file, notices };
	}
	if (page === null) return { kind: 'refuse', notices: [...notices, makerDropMessages.noCategory] };
	if (page === 'audio' ? !isAudioFile(file) : !isImageFile(file)) {
		const message = page === 'audio' ? makerDropMessages.audioOnly : makerDropMessages.imageOnly;
		return { kind: 'refuse', notices: [...notices, message] };
	}
	return { kind: 'upload', file, notices };
}

/** Whether an element takes typed text (a paste there belongs to it). */
export function isTextEntry(element: Element | null | undefined): boolean {
	if (!element || typeof element.closest !== 'function') return false;
	return element.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;
}

/**
 * Whether a paste is the maker's: the list is shown and hovered or focused, or the details page is
 * shown; and neither the paste's target nor the focused element takes text.
 */
export function makerTakesPaste(state: {
	listShown: boolean;
	listHovered: boolean;
	listFocused: boolean;
	detailsShown: boolean;
	target: Element | null;
	active: Element | null;
}): boolean {
	const shown = (state.listShown && (state.listHovered || state.listFocused)) || state.detailsShown;
	return shown && !isTextEntry(state.target) && !isTextEntry(state.active);
}

/** The drop hint's size as laid out (one line of small text). */
export const dropHintSize = { width: 160, height: 32 };

/**
 * Where the "Drop to add asset" hint goes: 24 px right of the pointer, its top at the pointer's,
 * kept 12 px inside the window.
 */
export function dropHintPosition(
	pointer: { x: number; y: number },
	window: { width: number; height: number },
	size = dropHintSize
): { left: number; top: number } {
	const margin = 12;
	const clamp = (value: number, max: number) => Math.max(margin, Math.min(value, max));
	return {
		left: clamp(pointer.x + 24, window.width - margin - size.width),
		top: clamp(pointer.y, window.height - margin - size.height)
	};
}
