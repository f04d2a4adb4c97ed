/**
 * The standalone game player: the front end built a second time with the standalone flag on, with
 * its own tiny route tree (the game page and the framework's error page) and its own client hooks,
 * so no editor page, storage facade or plug-in loader is part of it. `npx vite build` of the editor
 * builds it too (`player/archive.js`); alone: `cd player && npx vite build`.
 */
import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

// Every page of the player plays the exported game ("play" app mode).
process.env.PUBLIC_STANDALONE_GAME_CONTAINER = 'TRUE';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	// The build settings of the editor's build (error reporting, links).
	envDir: '..',
	build: {
		chunkSizeWarningLimit: 2000
	}
});
