import { writable } from 'svelte/store';

/** The on-screen joystick's directions; the in-game overlay writes it and every player reads it. */
export interface JoystickState {
	top: boolean;
	bottom: boolean;
	left: boolean;
	right: boolean;
}

const released = (): JoystickState => ({ top: false, bottom: false, left: false, right: false });

function createJoystick() {
	const { subscribe, set, update } = writable<JoystickState>(released());
	return { subscribe, set, update, reset: () => set(released()) };
}

export const joystick = createJoystick();

/** Game event emitted on the game's event bus when the player interacts. */
export const playerInteractEvent = 'player-interact';
