/**
 * The project catalog: names, creates, lists and renames project folders on top of the storage
 * facade. A project folder is "qm_<projectId>_<slug>".
 */
import { writable } from 'svelte/store';
import { deepCopy, defaultStory, type Story } from '$model/story';
import { StoryFileError } from '$storage/layout';
import { getStorageCapabilities, ProjectStorage } from '$storage/project-storage';

/** One project folder found in the projects root. */
export interface ProjectListing {
	folderName: string;
	projectId: string;
	slug: string;
	/** The parsed `story.json`, or null when it is missing or unreadable. */
	storyData: Story | null;
	/** Why a `story.json` that is there could not be used (absent when it was read, or is missing). */
	storyError?: string;
	fullPath: string;
}

/** Folder name of the project open in the editor; null before any. */
export const activeProjectFolder = writable<string | null>(null);

/** Eight lower-case hexadecimal digits from the cryptographic random source. */
export function newProjectId(): string {
	const bytes = crypto.getRandomValues(new Uint8Array(4));
	return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export function buildFolderName(projectId: string, slug: string): string {
	return `qm_${projectId}_${slug}`;
}

/**
 * The folder slug of a story name: lower-case letters and digits with "-" between runs, at most
 * 50 characters (the cut may leave a trailing "-"); "untitled" when nothing is left. Not the same
 * rule as record keys or export names.
 */
export function slugify(text: string): string {
	const slug = String(text ?? '')
		.toLowerCase()
		.trim()
		.replace(/[^a-z0-9]+/g, '-')
		.replace(/^-+|-+$/g, '')
		.slice(0, 50);
	return slug || 'untitled';
}

const folderPattern = /^qm_([a-z0-9]+)_(.+)$/;

export function parseFolderName(folderName: string): { projectId: string; slug: string } | null {
	const match = folderPattern.exec(folderName);
	return match ? { projectId: match[1], slug: match[2] } : null;
}

/** The project id of a folder, or the folder name itself when it is not a project folder name. */
export function getProjectId(folderName: string): string {
	return parseFolderName(folderName)?.projectId ?? folderName;
}

/** Writes the story of a new project and answers its folder name. */
export async function createProject(storyName: string): Promise<string> {
	const projectId = newProjectId();
	const folderName = buildFolderName(projectId, slugify(storyName));
	const story = deepCopy(defaultStory) as Story;
	story.storyName = storyName;
	story.metadata = { ...story.metadata, storyId: projectId, lastUpdated: Date.now() };
	await ProjectStorage.writeStoryData(folderName, story);
	return folderName;
}

function lastUpdated(listing: ProjectListing): number {
	const value = listing.storyData?.metadata?.lastUpdated;
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** How many stories a listing reads at once. */
export const storyReadConcurrency = 8;

/** Maps every item with at most `limit` calls running at once; the answers keep the items' order. */
export async function mapWithLimit<T, R>(
	items: readonly T[],
	limit: number,
	map: (item: T) => Promise<R>
): Promise<R[]> {
	const results = new Array<R>(items.length);
	let next = 0;
	const worker = async () => {
		while (next < items.length) {
			const index = next++;
			results[index] = await map(items[index]);
		}
	};
	await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
	return results;
}

async function readListedStory(
	folderName: string
): Promise<{ storyData: Story | null; storyError?: string }> {
	try {
		const story = await ProjectStorage.readStoryData(folderName);
		if (story === null || story === undefined) return { storyData: null };
		if (typeof story === 'object' && !Array.isArray(story)) return { storyData: story as Story };
		return { storyData: null, storyError: 'story.json does not hold an object.' };
	} catch (error) {
		console.error(`Skipping project "${folderName}": could not read story.json.`, error);
		const reason = error instanceof StoryFileError ? error.reason : 'story.json could not be read.';
		return { storyData: null, storyError: reason };
	}
}

/**
 * Every project folder of the root, newest first. Folders whose names are not project names are
 * skipped; a project whose story cannot be read is kept with `storyData` null (and the reason in
 * `storyError` when the file is there but unusable). Stories are read a few at a time.
 */
export async function listProjects(): Promise<ProjectListing[]> {
	const entries = await ProjectStorage.listProjectDirectories();
	const projects = entries.flatMap((entry) => {
		const parsed = parseFolderName(entry.folderName);
		if (!parsed) console.warn(`Skipping project "${entry.folderName}": invalid folder name.`);
		return parsed ? [{ entry, parsed }] : [];
	});
	const stories = await mapWithLimit(projects, storyReadConcurrency, ({ entry }) =>
		readListedStory(entry.folderName)
	);
	const listings: ProjectListing[] = projects.map(({ entry, parsed }, index) => ({
		...parsed,
		folderName: entry.folderName,
		...stories[index],
		fullPath: entry.fullPath
	}));
	return listings.sort((a, b) => lastUpdated(b) - lastUpdated(a));
}

/**
 * Gives a project's folder the slug of a new story name, where the back-end can rename folders.
 * Answers the folder the project lives in afterwards (the old one when nothing was renamed).
 */
export async function renameProject(folderName: string, newStoryName: string): Promise<string> {
	const parsed = parseFolderName(folderName);
	if (!parsed) throw new Error(`Invalid folder name: ${folderName}`);
	const newFolder = buildFolderName(parsed.projectId, slugify(newStoryName));
	if (newFolder === folderName || !getStorageCapabilities().canRenameProjectDirectory) return folderName;
	if (await ProjectStorage.projectExists(newFolder)) {
		console.warn(`Folder "${newFolder}" already exists, keeping current name.`);
		return folderName;
	}
	await ProjectStorage.renameProjectDirectory(folderName, newFolder);
	return newFolder;
}
