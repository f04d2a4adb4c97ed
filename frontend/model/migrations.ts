/**
 * Brings a story read from disk up to the current schema, one version at a time.
 *
 * Steps never change their input: lists they change are new lists, records they do not change
 * are shared with the input. Before the first step the old file is copied aside through the
 * backup function the storage layer registers; without a backup nothing is migrated.
 */
import {
	getStorySchemaVersion,
	latestStorySchemaVersion,
	UnsupportedStorySchemaVersionError
} from './schema-version';
import type { Story } from './story';

type Loose = Record<string, unknown>;

/** Copies `story.json` aside as the backup of the given schema version, in the given project folder. */
export type StoryBackupWriter = (folderName: string, schemaVersion: number) => Promise<void>;

let registeredBackup: StoryBackupWriter = async () => {
	throw new Error('No story backup writer is registered; the story was not migrated.');
};

/** Registers how the old story is backed up before a migration (the storage layer does this). */
export function setStoryBackupWriter(writer: StoryBackupWriter): void {
	registeredBackup = writer;
}

export interface StoryMigrationResult {
	story: Story;
	migrated: boolean;
	fromSchemaVersion: number;
	toSchemaVersion: number;
}

function isRecord(value: unknown): value is Loose {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function withSchemaVersion(story: Loose, schemaVersion: number): Loose {
	const metadata = isRecord(story.metadata) ? story.metadata : {};
	return { ...story, metadata: { ...metadata, schemaVersion } };
}

function nonEmptyString(value: unknown): value is string {
	return typeof value === 'string' && value !== '';
}

function stringOrEmpty(value: unknown): string {
	return typeof value === 'string' ? value : '';
}

/**
 * A readable id from a base text that is not yet in `usedIds`: a slug of the text, followed by
 * -2, -3, ... when taken. The chosen id is added to `usedIds`.
 */
export function uniqueAssetSlug(base: string, usedIds: Set<string>): string {
	const slug =
		String(base ?? '')
			.trim()
			.toLowerCase()
			.replace(/[^a-z0-9]+/g, '-')
			.replace(/^-/, '')
			.replace(/-$/, '') || 'asset';
	let id = slug;
	for (let n = 2; usedIds.has(id); n++) id = `${slug}-${n}`;
	usedIds.add(id);
	return id;
}

/** 0 to 1: only the version changes. */
export function migrateToSchema1(story: Loose): Loose {
	return withSchemaVersion(story, 1);
}

function positiveOr(value: unknown, fallback: number): number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

function nonNegativeOr(value: unknown, fallback: number): number {
	return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback;
}

/** 1 to 2: portraits point at image and animation assets; actor and sound assets become hidden. */
export function migrateToSchema2(story: Loose): Loose {
	const hadImages = Array.isArray(story.images);
	const hadAnimations = Array.isArray(story.animations);
	const images: Loose[] = hadImages ? [...(story.images as Loose[])] : [];
	const animations: Loose[] = hadAnimations ? [...(story.animations as Loose[])] : [];
	const idsIn = (list: Loose[]) =>
		new Set(list.map((entry) => (isRecord(entry) ? entry.id : undefined)).filter(nonEmptyString));
	const imageIds = idsIn(images);
	const animationIds = idsIn(animations);
	const imagesToHide = new Set<string>();
	const animationsToHide = new Set<string>();
	const audioToHide = new Set<string>();
	let appendedImage = false;
	let appendedAnimation = false;

	const soundProfileOwners: unknown[] = [story.player];
	if (Array.isArray(story.characters)) soundProfileOwners.push(...story.characters);
	if (isRecord(story.gameUI) && Array.isArray(story.gameUI.dialogLayouts))
		soundProfileOwners.push(...story.gameUI.dialogLayouts);
	for (const owner of soundProfileOwners) {
		if (!isRecord(owner) || !Array.isArray(owner.dialogueSoundProfiles)) continue;
		for (const profile of owner.dialogueSoundProfiles) {
			if (!isRecord(profile) || !Array.isArray(profile.audioIds)) continue;
			for (const id of profile.audioIds) if (nonEmptyString(id)) audioToHide.add(id);
		}
	}

	const convertPortrait = (portrait: unknown, owner: string): unknown => {
		if (!isRecord(portrait)) return portrait;
		const sourceType = portrait.sourceType === 'animated' ? 'animated' : 'static';
		const name = nonEmptyString(portrait.name) ? portrait.name : 'Dialogue portrait';
		let assetId: string | null = nonEmptyString(portrait.assetId) ? portrait.assetId : null;
		const src = portrait.src;
		if (assetId === null && nonEmptyString(src)) {
			if (sourceType === 'static') {
				const found = images.find((image) => isRecord(image) && image.hidden === true && image.url === src);
				if (found && nonEmptyString(found.id)) assetId = found.id;
				else {
					assetId = uniqueAssetSlug(`portrait-image-${owner}-${String(portrait.id ?? '')}`, imageIds);
					images.push({ id: assetId, name, url: src, hidden: true });
					appendedImage = true;
				}
			} else {
				const config = isRecord(portrait.animationConfig) ? portrait.animationConfig : {};
				const frames = {
					frameWidth: positiveOr(config.frameWidth, 16),
					frameHeight: positiveOr(config.frameHeight, 16),
					frameRate: positiveOr(config.frameRate, 4),
					margin: nonNegativeOr(config.margin, 0),
					spacing: nonNegativeOr(config.spacing, 0)
				};
				const found = animations.find(
					(animation) =>
						isRecord(animation) &&
						animation.hidden === true &&
						animation.url === src &&
						animation.frameWidth === frames.frameWidth &&
						animation.frameHeight === frames.frameHeight &&
						animation.frameRate === frames.frameRate &&
						animation.margin === frames.margin &&
						animation.spacing === frames.spacing
				);
				if (found && nonEmptyString(found.id)) assetId = found.id;
				else {
					assetId = uniqueAssetSlug(`portrait-animation-${owner}-${String(portrait.id ?? '')}`, animationIds);
					animations.push({ id: assetId, name, url: src, ...frames, hidden: true });
					appendedAnimation = true;
				}
			}
		}
		if (assetId !== null) (sourceType === 'static' ? imagesToHide : animationsToHide).add(assetId);
		return { id: portrait.id, name: portrait.name, key: portrait.key, sourceType, assetId };
	};

	const convertActor = (actor: unknown, owner: string): unknown => {
		if (!isRecord(actor)) return actor;
		let result = actor;
		if (Array.isArray(actor.portraits)) {
			result = { ...actor, portraits: actor.portraits.map((portrait) => convertPortrait(portrait, owner)) };
		}
		if (Array.isArray(actor.animations)) {
			for (const id of actor.animations) if (nonEmptyString(id)) animationsToHide.add(id);
		}
		if (isRecord(actor.animationSet)) {
			for (const id of Object.values(actor.animationSet)) if (nonEmptyString(id)) animationsToHide.add(id);
		}
		return result;
	};

	const result: Loose = { ...story };
	if (story.player !== undefined) result.player = convertActor(story.player, 'player');
	const characters = Array.isArray(story.characters) ? story.characters : [];
	result.characters = characters.map((character) =>
		convertActor(character, isRecord(character) ? String(character.id ?? '') : '')
	);

	const hide = (list: Loose[], ids: Set<string>) =>
		list.map((entry) =>
			isRecord(entry) && ids.has(entry.id as string) ? { ...entry, hidden: true } : entry
		);
	if (hadImages || appendedImage) result.images = hide(images, imagesToHide);
	if (hadAnimations || appendedAnimation) result.animations = hide(animations, animationsToHide);
	if (Array.isArray(story.audio)) result.audio = hide(story.audio as Loose[], audioToHide);
	return withSchemaVersion(result, 2);
}

const npcAnimationDirections = [
	'up',
	'down',
	'left',
	'right',
	'idleUp',
	'idleDown',
	'idleLeft',
	'idleRight'
] as const;

function migrateActionToSchema3(entry: unknown): unknown {
	if (!isRecord(entry)) return entry;
	const type = typeof entry.type === 'string' ? entry.type : '';
	// Plug-in actions belong to their plug-ins and are never rewritten, not even a plug-in
	// entry that also looks like a conditional: its nested list is the plug-in's own data.
	if (type.startsWith('plugin:')) return entry;
	if (entry.isConditional === true && Array.isArray(entry.actions)) {
		return { ...entry, actions: migrateActionsToSchema3(entry.actions) };
	}
	if (type === 'playNpcAnimationAction') {
		const animation = entry.animation;
		if (
			isRecord(animation) &&
			typeof animation.inGameCharacterId === 'string' &&
			typeof animation.animationId === 'string'
		)
			return entry;
		const { inGameCharacterId, animationId, ...rest } = entry;
		return {
			...rest,
			animation: {
				inGameCharacterId: stringOrEmpty(inGameCharacterId),
				animationId: stringOrEmpty(animationId)
			}
		};
	}
	if (type === 'setNpcMovementAnimationsAction') {
		const set = entry.animationSet;
		if (isRecord(set) && typeof set.inGameCharacterId === 'string' && isRecord(set.animations)) return entry;
		const rest: Loose = { ...entry };
		const animations: Record<string, string> = {};
		for (const direction of npcAnimationDirections) {
			animations[direction] = stringOrEmpty(entry[direction]);
			delete rest[direction];
		}
		delete rest.inGameCharacterId;
		return {
			...rest,
			animationSet: { inGameCharacterId: stringOrEmpty(entry.inGameCharacterId), animations }
		};
	}
	return entry;
}

function migrateActionsToSchema3(list: unknown): unknown[] {
	return Array.isArray(list) ? list.map(migrateActionToSchema3) : [];
}

/** 2 to 3: the NPC animation actions keep their values in nested parameters. */
export function migrateToSchema3(story: Loose): Loose {
	const result: Loose = { ...story };
	if (Array.isArray(story.maps)) {
		result.maps = story.maps.map((map) => {
			if (!isRecord(map)) return map;
			const migrated: Loose = { ...map, initialActions: migrateActionsToSchema3(map.initialActions) };
			if (Array.isArray(map.storyEvents)) {
				migrated.storyEvents = map.storyEvents.map((event) =>
					isRecord(event) ? { ...event, actions: migrateActionsToSchema3(event.actions) } : event
				);
			}
			return migrated;
		});
	}
	return withSchemaVersion(result, 3);
}

/** The step that brings a story to each version, from the one before it. */
export const storyMigrations: Record<number, (story: Loose) => Loose> = {
	1: migrateToSchema1,
	2: migrateToSchema2,
	3: migrateToSchema3
};

/**
 * Migrates a story read from a project folder to the current schema.
 *
 * A current story comes back as the same object without a backup. An older one is backed up
 * first (a failing backup ends the migration with its error), then stepped up; the input is never
 * changed. A newer one is refused with `UnsupportedStorySchemaVersionError`.
 */
export async function migrateStory(
	folderName: string,
	story: unknown,
	backupStoryData: StoryBackupWriter = registeredBackup
): Promise<StoryMigrationResult> {
	const fromSchemaVersion = getStorySchemaVersion(story);
	if (fromSchemaVersion > latestStorySchemaVersion)
		throw new UnsupportedStorySchemaVersionError(fromSchemaVersion);
	if (fromSchemaVersion === latestStorySchemaVersion) {
		return {
			story: story as Story,
			migrated: false,
			fromSchemaVersion,
			toSchemaVersion: latestStorySchemaVersion
		};
	}
	if (!isRecord(story)) throw new TypeError('The story is not a JSON object.');
	await backupStoryData(folderName, fromSchemaVersion);
	let migrated: Loose = story;
	for (let target = fromSchemaVersion + 1; target <= latestStorySchemaVersion; target++) {
		const step = storyMigrations[target];
		if (!step) throw new Error(`Missing story schema migration ${target}.`);
		migrated = step(migrated);
	}
	return {
		story: withSchemaVersion(migrated, latestStorySchemaVersion) as unknown as Story,
		migrated: true,
		fromSchemaVersion,
		toSchemaVersion: latestStorySchemaVersion
	};
}
