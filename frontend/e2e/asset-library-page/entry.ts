/**
 * The asset library test page: the sprite-sheet editor over a generated sheet and the collision
 * box editor over a generated picture, plus the registry on the browser storage back-end (the
 * directory picker answered with an origin-private folder, as on the storage page).
 * `window.__assetLibraryPage` gives the page's state and the registry's calls.
 */
import '../../app.css';
import { mount } from 'svelte';
import { listAssetFiles, uploadAsset } from '$assets/registry';
import { buildAnimationStrip } from '$assets/strips/build-animation-strip';
import { loadAssetUrl } from '$runtime/asset-urls';
import { installProjectFileAccess } from '$shell/workspace/project-files';
import { ProjectStorage } from '$storage/project-storage';
import Page from './Page.svelte';
import { drawSheet, sheetFrame, stripColours, type PageState } from './sheet';

let state: PageState | null = null;
let sheet: Blob;
let sheetUrl = '';

const probe = {
	state: () => state,
	/** Cuts a run out of the page's sheet and answers the colours of its frames. */
	async stripOfSheet(startCol: number, startRow: number, endCol: number, endRow: number) {
		const strip = await buildAnimationStrip(
			sheetUrl,
			sheetFrame,
			sheetFrame,
			startCol,
			startRow,
			endCol,
			endRow
		);
		return { type: strip.type, colours: await stripColours(strip) };
	},
	/** Uploads the sheet as a file of that name into a browser project and cuts a strip from its URL. */
	async uploadAndCut(folder: string, fileName: string) {
		if (!(await ProjectStorage.chooseProjectsRoot())) throw new Error('no projects folder');
		const reference = await uploadAsset(folder, new File([sheet], fileName, { type: 'image/png' }));
		const listed = await listAssetFiles(folder);
		const url = await loadAssetUrl(reference, folder);
		if (!url) return { reference, listed, url };
		const strip = await buildAnimationStrip(url, sheetFrame, sheetFrame, 0, 2, 3, 2);
		return { reference, listed, url: url.slice(0, 5), colours: await stripColours(strip) };
	}
};

export type AssetLibraryPageProbe = typeof probe;

declare global {
	interface Window {
		__assetLibraryPage?: AssetLibraryPageProbe;
	}
}

async function start() {
	installProjectFileAccess();
	sheet = await drawSheet();
	sheetUrl = URL.createObjectURL(sheet);
	mount(Page, {
		target: document.getElementById('app')!,
		props: { sheetUrl, pictureUrl: sheetUrl, onchange: (next: PageState) => (state = next) }
	});
	window.__assetLibraryPage = probe;
}

void start();
