// Test page for the browser tests: the game container over a small story. Query: `path` (the page
// path that decides the app mode), `size` ("<width>x<height>" of the container's parent),
// `splash` (show the intro splash). The page's tools sit on `window.qm`.
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { deepCopy, defaultStory, inGameImagesOverlay, showInGameImage, storyStore, type Story } from '$model';
import { installGameCrashHandler } from '$shell/boot/crash-handler';
import { activeChoicesOverlay, playingChoices } from '$runtime/dialogue/choices';
import { activeDialogueOverlay, playingDialogue } from '$runtime/dialogue/playback';
import { joystick } from '$runtime/actors/joystick';
import { defaultGameSeams, installGameSeams } from '$runtime/game-seams';
import { runningGame } from '$runtime/start-game';
import GameContainer from '$runtime/game-container/GameContainer.svelte';
import { enableTouchControls } from '$runtime/game-container/touch-controls';
import { gameVolume, setGameVolume } from '$runtime/game-container/game-controls';
import {
	activeSetImagePropertiesEditor,
	type ImageProperties
} from '$runtime/game-container/image-placement';
import { createChoiceLayout, createDialogueLayout } from '$model';

const query = new URLSearchParams(location.search);
history.replaceState(null, '', (query.get('path') ?? '/embed/game') + location.search);
const [width, height] = (query.get('size') ?? '801x601').split('x').map(Number);

/** A 40 x 20 picture, so its aspect ratio shows. */
function pictureUrl(): string {
	const canvas = document.createElement('canvas');
	canvas.width = 40;
	canvas.height = 20;
	const context = canvas.getContext('2d')!;
	context.fillStyle = '#e04040';
	context.fillRect(0, 0, 40, 20);
	return canvas.toDataURL('image/png');
}

const story: Story = deepCopy(defaultStory);
story.metadata.storyId = 'abcd1234';
story.storyName = 'The Lantern Road';
story.storyDescription = 'A short walk.';
story.gameConfig = { ...story.gameConfig, width: 800, height: 600, showSplashScreen: query.has('splash') };
story.images = [{ id: 'picture', name: 'Picture', url: pictureUrl() }];
story.metadata.attributionList = [
	{ assetName: 'Trees', authorName: 'Ana', license: 'CC-BY 4.0', assetUrl: 'https://example.org/trees' },
	{ assetName: 'Bad', authorName: 'Mallory', license: 'none', assetUrl: 'javascript:alert(1)' }
];
story.maps[0].initialActions = [
	{
		id: 'show',
		type: 'showImageAction',
		imageId: 'picture',
		imageProperties: {
			inGameImageId: 'shown-1',
			position: { x: 50, y: 50 },
			scale: { x: 0.5, y: 0.5 },
			opacity: 1,
			rotation: 0
		}
	}
];
storyStore.set(story);

installGameSeams({
	projectAssets: { ...defaultGameSeams.projectAssets, activeProjectFolder: () => 'fixture' },
	session: { ...defaultGameSeams.session, installGameCrashHandler }
});

const host = document.getElementById('host')!;
host.style.cssText = `width: ${width}px; height: ${height}px; position: relative;`;
mount(GameContainer, { target: host });

const edits: ImageProperties[] = [];

const qm = {
	get,
	storyStore,
	inGameImagesOverlay,
	showInGameImage,
	joystick,
	enableTouchControls,
	gameVolume,
	setGameVolume,
	playingDialogue,
	playingChoices,
	runningGame,
	edits,
	showDialogue() {
		activeDialogueOverlay.set({
			text: 'Hello there',
			visibleText: 'Hello there',
			typing: false,
			layout: createDialogueLayout('dialogue-layout-1'),
			name: 'Guide',
			portrait: null,
			pages: [],
			currentPageIndex: 0
		});
		playingDialogue.set(true);
	},
	showChoices() {
		activeChoicesOverlay.set({
			prompt: 'Which way?',
			choices: [
				{ choiceId: 'a', text: 'North' },
				{ choiceId: 'b', text: 'South' }
			] as never,
			selectedIndex: 0,
			layout: createChoiceLayout('choice-layout-1')
		});
		playingChoices.set(true);
	},
	editImage(value: ImageProperties) {
		activeSetImagePropertiesEditor.set({
			actionId: 'show',
			value,
			onChange: (next) => {
				edits.push(next);
				const active = get(activeSetImagePropertiesEditor);
				if (active) activeSetImagePropertiesEditor.set({ ...active, value: next });
			}
		});
	}
};
(window as unknown as { qm: typeof qm }).qm = qm;
