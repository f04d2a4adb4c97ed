// Dialogue and choices: the script language, playback with typing sounds, and the choice state.
export * from './choices';
export * from './dialogue-actions';
export * from './playback';
export * from './player-freeze';
export * from './resolve';
export * from './script';
export * from './typing-sounds';
