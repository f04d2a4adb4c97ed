/**
 * Who a key press belongs to: the game (the player's keys, the dialogue and choices boxes) or the
 * page element it was typed into. Keys typed into a text field, a select or editable content, keys
 * inside an open dialog (the in-game menu as much as a confirmation outside the game) and the
 * activation keys of a focused button outside the game belong to that element; the game neither
 * acts on them nor prevents their default. Modifier keys, which type nothing, are always the game's.
 */

/** Marks the element the game and its overlay live in: buttons inside it are the game's. */
export const gameKeysAttribute = 'data-game-keys';

/** Input types that are pressed rather than typed into. */
const pressedInputTypes = new Set(['button', 'submit', 'reset', 'image', 'checkbox']);

function isTextEntry(element: Element): boolean {
	if ((element as HTMLElement).isContentEditable) return true;
	const tag = element.tagName;
	if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
	if (tag !== 'INPUT') return false;
	return !pressedInputTypes.has(((element as HTMLInputElement).type || 'text').toLowerCase());
}

function isPressable(element: Element): boolean {
	return !!element.closest('button, a[href], summary, [role="button"], input');
}

function modalDialogOpen(): boolean {
	try {
		return document.querySelector('dialog:modal') !== null;
	} catch {
		// An engine without the pseudo-class: an open dialog shown as modal is still found by its
		// key targets, which lie inside it.
		return false;
	}
}

/** Keys that type nothing: the game always hears them (the map editor zooms with Control held). */
const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

/** Whether a key event belongs to the page element it was typed into rather than to the game. */
export function keyBelongsToPage(event: Pick<KeyboardEvent, 'key' | 'target'>): boolean {
	if (modifierKeys.has(event.key)) return false;
	const target = event.target;
	if (typeof Element === 'undefined' || !(target instanceof Element)) return modalDialogOpen();
	if (target.closest('dialog[open], [role="dialog"], [role="alertdialog"]')) return true;
	if (modalDialogOpen()) return true;
	if (isTextEntry(target)) return true;
	const activation = event.key === 'Enter' || event.key === ' ';
	return activation && isPressable(target) && !target.closest(`[${gameKeysAttribute}]`);
}

type KeyListener = (event: KeyboardEvent) => void;

/**
 * The window as the game framework's keyboard sees it: it hears only the keys that belong to the
 * game. A key released over a field after it was pressed in the game is still released in the
 * game, so no key stays held; a release whose press the game never saw is not passed on.
 */
export function createGameKeyboardTarget(source: Pick<Window, 'addEventListener' | 'removeEventListener'>) {
	// Keys whose press the game heard, so their release reaches it wherever it happens.
	const pressedInGame = new Set<string>();
	const wrapped = new Map<KeyListener, { down: KeyListener; up: KeyListener }>();
	const keyOf = (event: KeyboardEvent) => event.code || event.key;
	// Releases that happen while the window has no focus never arrive: forget those presses.
	source.addEventListener('blur', () => pressedInGame.clear());
	const relay = (listener: KeyListener) => {
		let entry = wrapped.get(listener);
		if (!entry) {
			entry = {
				down: (event) => {
					if (keyBelongsToPage(event)) return;
					pressedInGame.add(keyOf(event));
					listener(event);
				},
				up: (event) => {
					if (pressedInGame.has(keyOf(event))) listener(event);
					pressedInGame.delete(keyOf(event));
				}
			};
			wrapped.set(listener, entry);
		}
		return entry;
	};
	return {
		addEventListener(type: string, listener: KeyListener, options?: boolean | AddEventListenerOptions) {
			if (type === 'keydown') source.addEventListener('keydown', relay(listener).down, options);
			else if (type === 'keyup') source.addEventListener('keyup', relay(listener).up, options);
		},
		removeEventListener(type: string, listener: KeyListener, options?: boolean | EventListenerOptions) {
			const entry = wrapped.get(listener);
			if (!entry) return;
			if (type === 'keydown') source.removeEventListener('keydown', entry.down, options);
			else if (type === 'keyup') source.removeEventListener('keyup', entry.up, options);
		}
	};
}

/** The game framework's keyboard target for the page's window. */
export const gameKeyboardTarget =
	typeof window === 'undefined' ? undefined : createGameKeyboardTarget(window);
