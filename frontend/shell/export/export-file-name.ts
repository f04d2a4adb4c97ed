/**
 * The name the save dialog proposes for an exported game: the story's name in lower case, each
 * run of characters other than a-z and 0-9 turned into one "-", with no "-" at either end;
 * "game" when nothing is left ("My Game 2" → "my-game-2.zip", "!!!" → "game.zip").
 */
export function exportBaseName(storyName: unknown): string {
	const name = typeof storyName === 'string' && storyName ? storyName : 'game';
	const base = name
		.toLowerCase()
		.replace(/[^a-z0-9]+/g, '-')
		.replace(/^-+|-+$/g, '');
	return base || 'game';
}

export function exportFileName(storyName: unknown): string {
	return `${exportBaseName(storyName)}.zip`;
}
