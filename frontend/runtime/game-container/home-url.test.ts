import { describe, expect, it } from 'vitest';
import { gameHomeUrl } from './home-url';

describe('gameHomeUrl', () => {
	it.each([
		['http://127.0.0.1:8080/', true, 'http://127.0.0.1:8080/'],
		['http://127.0.0.1:8080/games/my-game/', true, 'http://127.0.0.1:8080/games/my-game/'],
		[
			'http://127.0.0.1:8080/games/my-game/index.html?x=1#top',
			true,
			'http://127.0.0.1:8080/games/my-game/index.html'
		],
		['http://127.0.0.1:8080/games/my-game/other?x=1', true, 'http://127.0.0.1:8080/games/my-game/'],
		['file:///home/u/Downloads/my-game/index.html', true, 'file:///home/u/Downloads/my-game/index.html'],
		['http://127.0.0.1:8080/games/my-game/', false, '/editor'],
		['qm://localhost/standalone-game-container', false, '/editor']
	])('from %s (standalone: %s) leads to %s', (page, standalone, home) => {
		expect(gameHomeUrl(page, standalone)).toBe(home);
	});
});
