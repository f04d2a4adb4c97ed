// Asset packs: the `.qmpack` format (reading, checking, writing) and importing pack records into a project.
export * from './data-url';
export * from './pack-categories';
export * from './pack-entries';
export * from './pack-files';
export * from './pack-format';
export * from './pack-import';
export * from './pack-import-records';
export * from './pack-limits';
export * from './pack-manifest';
export * from './pack-paths';
export * from './pack-previews';
export * from './pack-reader';
export * from './pack-writer';
