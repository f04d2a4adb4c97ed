/**
 * What the hub page does, apart from drawing: loading the project list (seeding the example
 * project on the way), checking a project before it opens, and creating one.
 */
import { isSupportedStorySchema } from '$model/schema-version';
import type { Story } from '$model/story';
import { StoryFileError } from '$storage/layout';
import { getStorageCapabilities, ProjectStorage } from '$storage/project-storage';
import { captureEvent } from '../boot/analytics';
import { handOverStory } from '../workspace/story-handover';
import { activeProjectFolder, createProject, listProjects, type ProjectListing } from './catalog';
import { seedExampleProject } from './example-project';

/** One project card of the hub. */
export interface HubEntry {
	storyData: Story;
	/** The project folder name. */
	storyId: string;
	lastEdited?: Date;
}

export interface ProjectsRoot {
	projectsRootPath: string;
	hasRoot: boolean;
}

export async function refreshProjectsRoot(): Promise<ProjectsRoot> {
	try {
		const projectsRootPath = await ProjectStorage.getRootDir();
		const hasRoot = await ProjectStorage.hasProjectsRoot();
		return { projectsRootPath, hasRoot };
	} catch (error) {
		console.error('Failed to resolve projects root:', error);
		return { projectsRootPath: '', hasRoot: false };
	}
}

/**
 * The hub's entries of a listing. A story file is outside input: a date that is not a finite
 * number of milliseconds a `Date` can hold is absent, and a story name that is not text becomes
 * its text (numbers and booleans) or empty, so one damaged project never stops the others from
 * being listed, sorted and drawn.
 */
export function toHubEntries(listing: readonly ProjectListing[]): HubEntry[] {
	return listing.flatMap((project) => {
		if (!project.storyData) return [];
		const story = project.storyData as unknown as Record<string, unknown>;
		const metadata = isRecord(story.metadata) ? story.metadata : {};
		const storyData = { ...story, storyName: storyNameText(story.storyName), metadata } as unknown as Story;
		const entry: HubEntry = { storyData, storyId: project.folderName };
		const lastEdited = editDate(metadata.lastUpdated);
		if (lastEdited) entry.lastEdited = lastEdited;
		return [entry];
	});
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The text a story name shows as: text as it is, numbers and booleans as their text, else empty. */
export function storyNameText(name: unknown): string {
	if (typeof name === 'string') return name;
	if (typeof name === 'number' || typeof name === 'boolean' || typeof name === 'bigint') return String(name);
	return '';
}

/** The date of `metadata.lastUpdated`: absent when missing, 0, not a number, or out of range. */
function editDate(value: unknown): Date | undefined {
	if (typeof value !== 'number' || !Number.isFinite(value) || value === 0) return undefined;
	const date = new Date(value);
	return Number.isNaN(date.getTime()) ? undefined : date;
}

/** A project whose `story.json` is there but cannot be used: listed with why. */
export interface DamagedProject {
	/** The project folder name. */
	folderName: string;
	reason: string;
}

/** The projects of a listing whose story file could not be used, in listing order. */
export function toDamagedProjects(listing: readonly ProjectListing[]): DamagedProject[] {
	return listing.flatMap((project) =>
		!project.storyData && project.storyError
			? [{ folderName: project.folderName, reason: project.storyError }]
			: []
	);
}

export interface HubProjects {
	stories: HubEntry[];
	damaged: DamagedProject[];
}

/**
 * Lists the projects; in the desktop runtime, or in a browser with a chosen root, the example
 * project is seeded first when missing. Any failure gives empty lists.
 */
export async function loadHubProjects(hasRoot: boolean): Promise<HubProjects> {
	try {
		let listing = await listProjects();
		if (getStorageCapabilities().runtime === 'native' || hasRoot) {
			if (await seedExampleProject(listing)) listing = await listProjects();
		}
		return { stories: toHubEntries(listing), damaged: toDamagedProjects(listing) };
	} catch (error) {
		console.error('Failed to load projects:', error);
		return { stories: [], damaged: [] };
	}
}

/** The hub's cards of the projects that open (see `loadHubProjects`). */
export async function loadHubEntries(hasRoot: boolean): Promise<HubEntry[]> {
	return (await loadHubProjects(hasRoot)).stories;
}

export type OpenCheck =
	| { kind: 'error'; message: string }
	| { kind: 'requires-update'; story: unknown }
	| { kind: 'open'; href: string };

/** Reads a project's story before opening it: newer schemas are not opened. */
export async function checkProjectBeforeOpening(folderName: string): Promise<OpenCheck> {
	let story: unknown;
	try {
		story = await ProjectStorage.readStoryData(folderName);
	} catch (error) {
		console.error('Failed to read project data:', error);
		const reason = error instanceof StoryFileError ? ` ${error.reason}` : '';
		return { kind: 'error', message: `Failed to read project data. Please try again.${reason}` };
	}
	if (story === null || story === undefined)
		return { kind: 'error', message: 'No story.json found in this project folder.' };
	if (!isSupportedStorySchema(story)) return { kind: 'requires-update', story };
	// The workspace opens it next: it takes this read instead of reading the file again.
	handOverStory(folderName, story);
	return { kind: 'open', href: `/editor/${encodeURIComponent(folderName)}` };
}

export const defaultNewProjectName = 'A New Beginning';

/** Creates a project and answers the address of its maps; failures reach the caller. */
export async function createProjectFromHub(name: string): Promise<string> {
	const storyName = name.trim() || defaultNewProjectName;
	const folder = await createProject(storyName);
	captureEvent('project-created', { name: storyName });
	activeProjectFolder.set(folder);
	return `/editor/${encodeURIComponent(folder)}/maps`;
}
