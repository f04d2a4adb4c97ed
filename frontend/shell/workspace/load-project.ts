/**
 * Opening a project in the workspace: read its `story.json`, refuse it when it is nested too
 * deeply, bring it to the current schema (the old file is copied aside first), make every field
 * usable (`repairStory`) and write a migrated story back. A story that cannot be read or is of a
 * newer schema is never written: the caller shows the failure page and stops. A story that only
 * needed repairs is not written here either: the file keeps its bytes until the next edit, and a
 * copy of it is put aside first, as before a migration.
 */
import { migrateStory } from '$model/migrations';
import { latestStorySchemaVersion, UnsupportedStorySchemaVersionError } from '$model/schema-version';
import type { Story } from '$model/story';
import { checkStoryNesting, repairStory, StoryTooDeepError } from '$model/story-repair';
import { ProjectStorage, StoryFileError } from '$storage/project-storage';
import { takeHandedOverStory } from './story-handover';

export const newerVersionText =
	'This project was saved with a newer version of QM Maker. Please update QM Maker to open it.';
export const unreadableText = 'Failed to read project data. Please contact support.';
export const malformedAddressText = 'This project address is not valid.';
export const missingStoryText = 'No story.json found in this project folder.';

export type ProjectLoad =
	| { ok: true; story: Story; migrated: boolean; repairs: string[] }
	| { ok: false; error: string; reason?: string };

export interface ProjectLoadDeps {
	read(folder: string): Promise<unknown>;
	migrate(folder: string, story: unknown): Promise<{ story: Story; migrated: boolean }>;
	write(folder: string, story: Story): Promise<void>;
	/** Copies `story.json` aside before a repaired story can replace it. */
	backup(folder: string, schemaVersion: number): Promise<void>;
}

const facadeDeps: ProjectLoadDeps = {
	read: async (folder) => takeHandedOverStory(folder) ?? ProjectStorage.readStoryData(folder),
	migrate: (folder, story) => migrateStory(folder, story as Story),
	write: (folder, story) => ProjectStorage.writeStoryData(folder, story),
	backup: (folder, schemaVersion) => ProjectStorage.backupStoryData(folder, schemaVersion)
};

/** What the failure page says about an error, besides its headline. */
function reasonOf(error: unknown): string | undefined {
	if (error instanceof StoryFileError) return error.reason;
	if (error instanceof StoryTooDeepError) return error.message;
	const text = error instanceof Error ? error.message : '';
	return text ? text.slice(0, 300) : undefined;
}

export async function loadProject(folder: string, deps: ProjectLoadDeps = facadeDeps): Promise<ProjectLoad> {
	let story: unknown;
	try {
		story = await deps.read(folder);
		if (story === null || story === undefined) return { ok: false, error: missingStoryText };
		if (typeof story !== 'object' || Array.isArray(story))
			throw new StoryFileError('story.json does not hold an object.');
		checkStoryNesting(story);
		const result = await deps.migrate(folder, story);
		const { story: repaired, repairs } = repairStory(result.story);
		if (result.migrated) {
			await deps.write(folder, repaired);
			return { ok: true, story: repaired, migrated: true, repairs };
		}
		if (repairs.length > 0) {
			try {
				await deps.backup(folder, latestStorySchemaVersion);
			} catch (error) {
				console.warn('[workspace] Could not copy the repaired story.json aside:', error);
			}
		}
		return { ok: true, story: repaired, migrated: false, repairs };
	} catch (error) {
		console.error('Failed to load project:', error);
		if (error instanceof UnsupportedStorySchemaVersionError) return { ok: false, error: newerVersionText };
		return { ok: false, error: unreadableText, reason: reasonOf(error) };
	}
}

/** The toast that tells about the repairs of an opened story: the first one and how many more. */
export function repairsMessage(repairs: readonly string[]): string {
	const more = repairs.length - 1;
	return `story.json needed repairs to open: ${repairs[0]}${more > 0 ? ` (and ${more} more in the console)` : ''}`;
}
