// The routines that play the built-in action types (see install.ts for which live elsewhere).
export * from './camera';
export * from './install';
export { spawnNpc } from './npc';
