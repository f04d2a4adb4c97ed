import { currentPath, getAppMode, type AppMode } from './app-mode';

class AppState {
	/** True while `startGame` builds a game. */
	loading = $state(false);

	/** The app mode of the page now, read from its path each time. */
	get mode(): AppMode {
		return getAppMode(currentPath());
	}
}

export const appState = new AppState();
