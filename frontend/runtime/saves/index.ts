// Save records, save slot storage, saving and loading a running game.
export * from './install';
export * from './restore-map';
export * from './save-game';
export * from './save-record';
export * from './save-storage';
export * from './slot-id';
