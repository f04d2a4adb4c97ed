// The action system: the model and registry of action types, the built-in definitions, the seams
// through which features install how each built-in plays, the routines of the built-ins that need
// no other feature, and the per-scene story runner.
export * from './built-in-definitions';
export * from './comparison';
export * from './execute-seams';
export { builtInExecutes, installBuiltInActions } from './executes/install';
export * from './registry';
export * from './runner-stores';
export * from './story-runner';
export * from './types';
