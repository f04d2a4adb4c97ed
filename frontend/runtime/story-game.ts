import Phaser from 'phaser';
import HorrifiPipelinePlugin from 'phaser3-rex-plugins/plugins/horrifipipeline-plugin.js';
import UIPlugin from 'phaser3-rex-plugins/templates/ui/ui-plugin.js';
import {
	activeMap,
	clearInGameImages,
	setGameHandle,
	type AppMode,
	type GameHandle,
	type Story
} from '$model';
import { currentPath, getAppMode } from './app-mode';
import { MapScene } from './map-scene';
import { gameSeams } from './game-seams';
import { drawnGameSize, reducedGameSizeText, scaleModeFor } from './game-size';
import { gameKeyboardTarget } from './keyboard-owner';
import type { MusicManager } from './music-manager';
import type { RuntimeVariables } from './runtime-variables';
import type { RestingLoop } from './resting-loop';

declare global {
	interface Window {
		/** The page's one running game, while there is one. */
		game?: StoryGame;
	}
}

/** The framework configuration every game starts from; `gameConfigFor` completes it. */
export const baseGameConfig: Phaser.Types.Core.GameConfig = {
	title: 'Quillmoor',
	type: Phaser.WEBGL,
	parent: 'game',
	backgroundColor: '#000000',
	scale: { autoCenter: Phaser.Scale.CENTER_BOTH },
	physics: { default: 'arcade' },
	// The keyboard hears only the keys that belong to the game, not those typed into page fields.
	input: { keyboard: { target: gameKeyboardTarget } },
	render: { pixelArt: true, antialias: false, antialiasGL: false, roundPixels: false },
	audio: { noAudio: false, disableWebAudio: false },
	// Asset files may come from another origin (the desktop shell's asset scheme): request images
	// with CORS so their pixels stay readable (autotile and extrusion read them back).
	loader: { crossOrigin: 'anonymous' },
	// Project plug-ins use these through the mappings "rexUI" and "horrifiPipeline".
	plugins: {
		scene: [{ key: 'rexUI', plugin: UIPlugin, mapping: 'rexUI' }],
		global: [
			{ key: 'rexHorrifiPipeline', plugin: HorrifiPipelinePlugin, start: true, mapping: 'horrifiPipeline' }
		]
	}
};

const scaleModes = {
	FIT: Phaser.Scale.FIT,
	RESIZE: Phaser.Scale.RESIZE,
	ENVELOP: Phaser.Scale.ENVELOP
} as const;

/** The configuration of a game of the story in an app mode. */
export function gameConfigFor(story: Story, mode: AppMode): Phaser.Types.Core.GameConfig {
	const size = drawnGameSize(story?.gameConfig);
	const reduced = reducedGameSizeText(size);
	if (reduced) console.warn('[game]', reduced);
	const { width, height } = size;
	return {
		...baseGameConfig,
		width,
		height,
		scale: { ...baseGameConfig.scale, mode: scaleModes[scaleModeFor(story?.gameConfig, mode)] }
	};
}

/** The running game of a story, with its live variables and its background music. */
export class StoryGame extends Phaser.Game {
	variables!: RuntimeVariables;
	musicManager!: MusicManager;
	/** Lets the loop sleep while the editor shows a map at rest. */
	restingLoop?: RestingLoop;
	/** Set by the loading scene once the map scenes are in the scene manager. */
	mapScenesAdded = false;

	constructor(config: Phaser.Types.Core.GameConfig) {
		super(config);
		window.game = this;
	}

	/**
	 * Cancels dialogue and choices, clears the in-game images, destroys the game and forgets it as
	 * the page's game and the active map. The WebGL context is released with the canvas, so
	 * restarting many times never runs into the browser's limit of live contexts.
	 */
	override destroy(removeCanvas: boolean, noReturn?: boolean): void {
		try {
			const session = gameSeams.session;
			session.cancelDialogue();
			session.cancelChoices();
			session.clearInGameImageList();
			clearInGameImages();
			const gl = (this.renderer as Phaser.Renderer.WebGL.WebGLRenderer | null)?.gl;
			if (gl) this.events.once(Phaser.Core.Events.DESTROY, () => releaseContextSoon(gl));
			super.destroy(removeCanvas, noReturn);
		} finally {
			activeMap.clear();
			if (window.game === this) {
				window.game = undefined;
				setGameHandle();
			}
		}
	}
}

/** Loses a WebGL context once the framework has finished with it. */
function releaseContextSoon(gl: WebGLRenderingContext): void {
	setTimeout(() => {
		try {
			gl.getExtension('WEBGL_lose_context')?.loseContext();
		} catch (error) {
			console.warn('[runtime] Could not release the WebGL context', error);
		}
	}, 0);
}

/** The model stores' door to a game: its map scenes and the page's app mode. */
export function gameHandleFor(game: Phaser.Game): GameHandle {
	return {
		appMode: () => getAppMode(currentPath()),
		getScene: (key) => {
			const scene = game.scene?.getScene(key);
			return scene instanceof MapScene ? scene : null;
		},
		startScene: (key) => {
			game.scene?.start(key);
		},
		mapScenesAdded: () => (game as Partial<StoryGame>).mapScenesAdded !== false
	};
}
