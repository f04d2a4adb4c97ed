import { describe, expect, it } from 'vitest';
import { exportFileName } from './export-file-name';

describe('exportFileName', () => {
	it.each([
		['My Game 2', 'my-game-2.zip'],
		['!!!', 'game.zip'],
		['', 'game.zip'],
		[undefined, 'game.zip'],
		[42, 'game.zip'],
		['  --Dead   Friend--  ', 'dead-friend.zip'],
		['Été à Paris', 't-paris.zip'],
		['<b>Bold</b>', 'b-bold-b.zip'],
		['../../etc/passwd', 'etc-passwd.zip'],
		['日本語', 'game.zip']
	])('names %j %s', (name, file) => {
		expect(exportFileName(name)).toBe(file);
	});
});
