/**
 * The example project: a small story shipped beside the front end as a ZIP archive and written
 * into the projects root the first time the hub lists the projects without it.
 *
 * Its `story.json` is stored at an old schema and written as it is (not through the facade's
 * version stamp), so the workspace migrates it, with a backup, when it is first opened.
 */
import JSZip from 'jszip';
import type { Story } from '$model/story';
import { getStorageBackend, ProjectStorage } from '$storage/project-storage';
import { buildFolderName, slugify, type ProjectListing } from './catalog';

export const exampleProjectArchive = '/example-project-dead-friend-horror.zip';

export interface ExampleProject {
	story: Story;
	/** Path of the story entry inside the archive ("story.json" or "<folder>/story.json"). */
	storyPath: string;
	zip: JSZip;
}

export type ArchiveFetch = (path: string) => Promise<Response>;

let loading: Promise<ExampleProject | null> | null = null;
let loaded: ExampleProject | null = null;
let archiveFetch: ArchiveFetch = (path) => globalThis.fetch(path);

/** Replaces how the archive is fetched and forgets the loaded archive (tests). */
export function setExampleArchiveFetch(fetchImpl: ArchiveFetch | null): void {
	archiveFetch = fetchImpl ?? ((path) => globalThis.fetch(path));
	loading = null;
	loaded = null;
}

async function readArchive(): Promise<ExampleProject | null> {
	try {
		const response = await archiveFetch(exampleProjectArchive);
		if (!response.ok) return null;
		const zip = await JSZip.loadAsync(await response.arrayBuffer());
		const entry = Object.values(zip.files).find(
			(file) => !file.dir && (file.name === 'story.json' || file.name.endsWith('/story.json'))
		);
		if (!entry) return null;
		const story = JSON.parse(await entry.async('string'));
		if (typeof story !== 'object' || story === null || Array.isArray(story)) return null;
		return { story: story as Story, storyPath: entry.name, zip };
	} catch (error) {
		console.warn('[hub] example project archive unreadable:', error);
		return null;
	}
}

/** The archive's story, its path and the archive; the first answer (null included) is kept. */
export function loadExampleProject(): Promise<ExampleProject | null> {
	loading ??= readArchive().then((example) => (loaded = example));
	return loading;
}

/** The example story's `metadata.storyId`; null until the archive has loaded, or without one. */
export function getExampleProjectStoryId(): string | null {
	const id = loaded?.story.metadata?.storyId;
	return typeof id === 'string' && id ? id : null;
}

export function isExampleProject(storyId: string | null | undefined): boolean {
	const id = getExampleProjectStoryId();
	return id !== null && id === storyId;
}

/**
 * Writes the example project into the projects root unless the listing already holds it.
 * Answers whether it wrote.
 */
export async function seedExampleProject(listing: readonly ProjectListing[]): Promise<boolean> {
	const example = await loadExampleProject();
	if (!example) {
		console.warn(`${exampleProjectArchive} not found or invalid — skipping example project seed.`);
		return false;
	}
	const storyId = example.story.metadata?.storyId;
	if (typeof storyId !== 'string' || !storyId) {
		console.error(`${exampleProjectArchive} story.json is missing metadata.storyId.`);
		return false;
	}
	if (listing.some((entry) => entry.projectId === storyId)) return false;

	const folder = buildFolderName(storyId, slugify(example.story.storyName || 'example-project'));
	// The back-end's own write: the facade would stamp the current schema over the old one.
	await getStorageBackend().writeStoryData(folder, example.story);

	const prefix = example.storyPath.slice(0, example.storyPath.length - 'story.json'.length) + 'assets/';
	const writes = Object.values(example.zip.files)
		.filter((file) => !file.dir && file.name.startsWith(prefix) && file.name.length > prefix.length)
		.map(async (file) =>
			ProjectStorage.writeAsset(folder, file.name.slice(prefix.length), await file.async('uint8array'))
		);
	await Promise.all(writes);
	return true;
}
