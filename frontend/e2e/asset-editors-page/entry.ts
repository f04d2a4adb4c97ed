/**
 * The asset editors test page: the five detail editors over records of a project on the browser
 * storage back-end (the directory picker answered with an origin-private folder), an editor modal
 * holding a text field and an item list, and the create dialogs as the editor registers them.
 * `window.__assetEditorsPage` gives the story's lists, the modal's close count and the files.
 */
import '../../app.css';
import { mount } from 'svelte';
import { get } from 'svelte/store';
import { installCreateDialogs } from '$assets/create/install';
import { installAssetRegistry } from '$assets/registry/install';
import { uploadAsset } from '$assets/registry';
import { deepCopy, defaultStory, storyStore, type Story } from '$model';
import { loadAssetUrl } from '$runtime/asset-urls';
import { activeProjectFolder } from '$shell/hub/catalog';
import { installProjectFileAccess } from '$shell/workspace/project-files';
import { ProjectStorage } from '$storage/project-storage';
import Page from './Page.svelte';
import { drawSheet, framesOf } from './pictures';

export const pageFolder = 'qm_0e1d2c3b_editors';

let closes = 0;

const probe = {
	story: () => {
		const story = get(storyStore);
		return {
			animations: story.animations,
			characters: story.characters,
			images: story.images ?? [],
			audio: story.audio ?? [],
			terrainTilesets: story.terrainTilesets ?? [],
			mapObjects: story.mapObjects ?? []
		};
	},
	closes: () => closes,
	/** The size and frame colours of a picture of the project. */
	async picture(reference: string) {
		const url = await loadAssetUrl(reference, pageFolder);
		if (!url) return null;
		return framesOf(await (await fetch(url)).blob());
	},
	/** A sheet of generated frames, as bytes a file chooser can be given. */
	async sheetBytes(columns: number, rows: number) {
		return Array.from(new Uint8Array(await (await drawSheet(columns, rows)).arrayBuffer()));
	}
};

export type AssetEditorsPageProbe = typeof probe;

declare global {
	interface Window {
		__assetEditorsPage?: AssetEditorsPageProbe;
	}
}

async function start() {
	installProjectFileAccess();
	installAssetRegistry();
	installCreateDialogs();
	if (!(await ProjectStorage.chooseProjectsRoot())) throw new Error('no projects folder');
	activeProjectFolder.set(pageFolder);
	const upload = async (name: string, columns: number, rows: number) =>
		uploadAsset(pageFolder, new File([await drawSheet(columns, rows)], name, { type: 'image/png' }));
	const strip = await upload('walk.png', 4, 1);
	const picture = await upload('chest.png', 2, 2);
	const story: Story = {
		...deepCopy(defaultStory),
		storyName: 'Editors',
		images: [{ id: 'img', name: 'Chest', url: picture }],
		animations: [
			{
				id: 'walk',
				name: 'Walk',
				url: strip,
				frameWidth: 16,
				frameHeight: 16,
				frameRate: 4,
				margin: 0,
				spacing: 0
			}
		],
		audio: [{ id: 'snd', name: 'Rain', key: '' }],
		terrainTilesets: [{ id: 'ts', name: 'Meadow', tileSize: 16, src: picture }],
		mapObjects: [
			{
				id: 'chest',
				name: 'Chest',
				src: picture,
				type: 'static',
				collisionBox: { x: 4, y: 4, width: 20, height: 20 }
			},
			{
				id: 'torch',
				name: 'Torch',
				src: strip,
				type: 'animated',
				collisionBox: { x: 2, y: 2, width: 8, height: 8 },
				animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 }
			}
		]
	};
	storyStore.set(story);
	mount(Page, {
		target: document.getElementById('app')!,
		props: { folder: pageFolder, onclosed: () => closes++ }
	});
	window.__assetEditorsPage = probe;
}

void start();
