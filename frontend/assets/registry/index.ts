// The asset registry: categories, listed entries, asset files, used references, edits by category.
export * from './asset-categories';
export * from './asset-entry';
export * from './asset-edits';
export * from './asset-files';
export * from './asset-urls';
export * from './story-categories';
export * from './used-assets';
export * from './view-stores';
