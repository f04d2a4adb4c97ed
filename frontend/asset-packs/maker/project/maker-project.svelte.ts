/**
 * The pack being made, as the maker's pages edit it: one reactive project (records are edited in
 * place by the asset editors) and whether it was loaded yet.
 */
import { writable } from 'svelte/store';
import {
	categoryToCollectionKey,
	collectionKeyToCategory,
	type AssetPackCategory,
	type AssetPackPage
} from '../../pack-categories';
import {
	packCollectionKeys,
	packFormatVersion,
	type AssetPackManifest,
	type PackCollectionKey
} from '../../pack-format';
import { buildPackManifest } from '../../pack-writer';
import {
	clearNpcReferences,
	createDefaultAsset,
	emptyMakerProject,
	makerEntry,
	normalizeMakerProject,
	type MakerAssetEntry,
	type MakerProject,
	type MakerProjectMeta,
	type MakerRecord
} from './maker-records';

export class MakerProjectState {
	project = $state<MakerProject>(emptyMakerProject());
	/** False until the first load or reset. */
	ready = $state(false);

	setProject(project: unknown): void {
		this.project = normalizeMakerProject(project);
		this.ready = true;
	}

	resetProject(): void {
		this.setProject(emptyMakerProject());
	}

	updateMeta(meta: Partial<MakerProjectMeta>): void {
		for (const [key, value] of Object.entries(meta) as [keyof MakerProjectMeta, unknown][]) {
			if (key in this.project.meta && typeof value === 'string') this.project.meta[key] = value;
		}
	}

	getCollection(category: AssetPackCategory): MakerRecord[] {
		return this.project.assets[categoryToCollectionKey(category)] as MakerRecord[];
	}

	setCollection(category: AssetPackCategory, records: MakerRecord[]): void {
		(this.project.assets as Record<PackCollectionKey, MakerRecord[]>)[categoryToCollectionKey(category)] =
			records;
	}

	getAssetsForCategory(category: AssetPackCategory): MakerAssetEntry[] {
		return this.getCollection(category).map((record) => makerEntry(category, record));
	}

	getAsset(category: AssetPackCategory, id: string): MakerAssetEntry | undefined {
		const record = this.getCollection(category).find((candidate) => candidate.id === id);
		return record ? makerEntry(category, record) : undefined;
	}

	/** Appends a new record of the category and answers its entry (over the reactive record). */
	addAsset(category: AssetPackCategory): MakerAssetEntry {
		const collection = this.getCollection(category);
		collection.push(createDefaultAsset(category));
		return makerEntry(category, collection[collection.length - 1]);
	}

	/** Removes the record, then whatever the NPCs hold of it. */
	removeAsset(category: AssetPackCategory, id: string): void {
		this.setCollection(
			category,
			this.getCollection(category).filter((record) => record.id !== id)
		);
		clearNpcReferences(this.project.assets.npcs, category, id);
	}

	getAssetInCategory = (category: AssetPackCategory, id: string) => this.getAsset(category, id);
	getAssetsInCategory = (category: AssetPackCategory) => this.getAssetsForCategory(category);
	addAssetInCategory = (category: AssetPackCategory) => this.addAsset(category);
	getCategoryFromCollectionKey = (key: PackCollectionKey) => collectionKeyToCategory(key);

	/** A plain copy of the project (the pack writer's input). */
	snapshot(): MakerProject {
		return $state.snapshot(this.project) as MakerProject;
	}

	/** The project as `pack.json` holds it. */
	toManifest(): AssetPackManifest {
		return buildPackManifest(this.snapshot());
	}

	/** Takes a manifest's meta and collections; another format version is refused. */
	applyManifest(manifest: unknown): void {
		const source = (typeof manifest === 'object' && manifest !== null ? manifest : {}) as Record<
			string,
			unknown
		>;
		if (source.formatVersion !== packFormatVersion) {
			throw new Error(`Unsupported asset pack format version: ${String(source.formatVersion)}`);
		}
		const assets = (
			typeof source.assets === 'object' && source.assets !== null ? source.assets : {}
		) as Record<string, unknown>;
		this.setProject({
			meta: {
				name: source.name,
				description: source.description,
				author: source.author,
				license: source.license
			},
			assets: Object.fromEntries(packCollectionKeys.map((key) => [key, assets[key]]))
		});
	}
}

export const makerProject = new MakerProjectState();

export type MakerViewMode = 'grid' | 'row';

export const makerSelectedCategory = writable<AssetPackPage>('asset-pack-settings');
export const makerSearchQuery = writable('');
export const makerViewMode = writable<MakerViewMode>('grid');
