/**
 * Opening a project in the workspace: read its `story.json`, bring it to the current schema (the
 * old file is copied aside first) and write the migrated story back. A story that cannot be read
 * or is of a newer schema is never written: the caller shows the failure page and stops.
 */
import { migrateStory } from '$model/migrations';
import { UnsupportedStorySchemaVersionError } from '$model/schema-version';
import type { Story } from '$model/story';
import { ProjectStorage } from '$storage/project-storage';
import { takeHandedOverStory } from './story-handover';

export const newerVersionText =
	'This project was saved with a newer version of QM Maker. Please update QM Maker to open it.';
export const unreadableText = 'Failed to read project data. Please contact support.';
export const malformedAddressText = 'This project address is not valid.';
export const missingStoryText = 'No story.json found in this project folder.';

export type ProjectLoad = { ok: true; story: Story; migrated: boolean } | { ok: false; error: string };

export interface ProjectLoadDeps {
	read(folder: string): Promise<unknown>;
	migrate(folder: string, story: unknown): Promise<{ story: Story; migrated: boolean }>;
	write(folder: string, story: Story): Promise<void>;
}

const facadeDeps: ProjectLoadDeps = {
	read: async (folder) => takeHandedOverStory(folder) ?? ProjectStorage.readStoryData(folder),
	migrate: (folder, story) => migrateStory(folder, story as Story),
	write: (folder, story) => ProjectStorage.writeStoryData(folder, story)
};

export async function loadProject(folder: string, deps: ProjectLoadDeps = facadeDeps): Promise<ProjectLoad> {
	let story: unknown;
	try {
		story = await deps.read(folder);
		if (story !== null && story !== undefined) {
			if (typeof story !== 'object' || Array.isArray(story))
				throw new Error('story.json does not hold an object.');
			const result = await deps.migrate(folder, story);
			story = result.story;
			if (result.migrated) {
				await deps.write(folder, result.story);
				return { ok: true, story: result.story, migrated: true };
			}
		}
	} catch (error) {
		console.error('Failed to load project:', error);
		return {
			ok: false,
			error: error instanceof UnsupportedStorySchemaVersionError ? newerVersionText : unreadableText
		};
	}
	if (story === null || story === undefined) return { ok: false, error: missingStoryText };
	return { ok: true, story: story as Story, migrated: false };
}
