import { describe, expect, it } from 'vitest';
import {
	getStorySchemaVersion,
	isSupportedStorySchema,
	latestStorySchemaVersion,
	UnsupportedStorySchemaVersionError
} from './schema-version';

describe('story schema version', () => {
	it.each([
		['no metadata', {}, 0, true],
		['metadata not an object', { metadata: 'x' }, 0, true],
		['the string "3"', { metadata: { schemaVersion: '3' } }, 0, true],
		['-1', { metadata: { schemaVersion: -1 } }, 0, true],
		['2.5', { metadata: { schemaVersion: 2.5 } }, 0, true],
		['2', { metadata: { schemaVersion: 2 } }, 2, true],
		['3', { metadata: { schemaVersion: 3 } }, 3, true],
		['4', { metadata: { schemaVersion: 4 } }, 4, false],
		['not a story at all', null, 0, true]
	])('%s reads as %i', (_case, story, version, supported) => {
		expect(getStorySchemaVersion(story)).toBe(version);
		expect(isSupportedStorySchema(story)).toBe(supported);
	});

	it('refuses a newer schema with its exact message and fields', () => {
		const error = new UnsupportedStorySchemaVersionError(4);
		expect(error).toBeInstanceOf(Error);
		expect(error.name).toBe('UnsupportedStorySchemaVersionError');
		expect(error.message).toBe(
			'This project uses story schema version 4, but this version of QM Maker only supports up to 3.'
		);
		expect(error.schemaVersion).toBe(4);
		expect(error.latestSchemaVersion).toBe(latestStorySchemaVersion);
	});
});
