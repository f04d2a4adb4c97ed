// Project plug-ins: their slugs and the registry of their actions.
export * from './plugin-registry';
export * from './plugin-slug';
