/**
 * What the project workspace shows and calls that other parts of the editor provide: the map
 * editor frame, the game container, the project pages, the asset-pack dialogs, the plug-in loader,
 * the action undo history and the asset browser's selection. Each starts empty (nothing is shown,
 * nothing happens) until its owner registers itself with `setWorkspaceSeams`.
 */
import type { Component } from 'svelte';
import { readable, type Readable } from 'svelte/store';

/** Props the workspace gives the pack import dialog. */
export interface ImportPackDialogProps {
	open: boolean;
	/** The handed-over pack to import, or null when the user opened the dialog to pick one. */
	file: unknown;
	onclose: () => void;
}

/** Props the workspace and the project navigation give the starter packs dialog. */
export interface StarterPacksDialogProps {
	open: boolean;
	isNewProject: boolean;
	onclose: () => void;
}

/** One pack waiting in the hand-over queue. */
export interface PendingPackImport {
	file: unknown;
}

export interface WorkspaceSeams {
	/** Fills the window on map routes; without one the running game is shown there. */
	mapEditorFrame: Component | null;
	/** The running game (host element, overlay); without one the area stays empty. */
	gameContainer: Component | null;
	variablesPage: Component | null;
	projectAssetsPage: Component | null;
	pluginDetailsPage: Component | null;
	/** The side-panel page of the play route. */
	playTestPage: Component | null;
	projectSettingsPage: Component | null;
	/** The plug-in section of the project navigation (with its add-plugin dialog). */
	pluginNavSection: Component | null;
	/** Asks whether a project's plug-in code may run; mounted for the life of the workspace. */
	pluginTrustPrompt: Component | null;
	importAssetPackDialog: Component<ImportPackDialogProps> | null;
	starterAssetPacksDialog: Component<StarterPacksDialogProps> | null;
	/** Whether a new project is offered the starter packs (there is a list to offer). */
	offerStarterPacks(): boolean;
	/** Loads the project's plug-in modules. */
	reloadProjectPlugins(folder: string): Promise<void>;
	clearActionUndo(): void;
	/** Packs handed over by the host, oldest first, and how the first is taken out. */
	pendingPackImports: Readable<readonly PendingPackImport[]>;
	takePendingPackImport(): PendingPackImport | null;
	/** The asset browser's chosen category, and how the navigation changes the browser's selection. */
	selectedCategory: Readable<string | null>;
	selectCategory(category: string | null): void;
	clearSelectedAsset(): void;
	/** Clears the category, the chosen asset, the search text and the chosen plug-in. */
	resetProjectPageSelection(): void;
	/** Clears the plug-in shown on the plugins page. */
	clearSelectedPlugin(): void;
}

const empty = (): WorkspaceSeams => ({
	mapEditorFrame: null,
	gameContainer: null,
	variablesPage: null,
	projectAssetsPage: null,
	pluginDetailsPage: null,
	playTestPage: null,
	projectSettingsPage: null,
	pluginNavSection: null,
	pluginTrustPrompt: null,
	importAssetPackDialog: null,
	starterAssetPacksDialog: null,
	offerStarterPacks: () => true,
	reloadProjectPlugins: async () => {},
	clearActionUndo: () => {},
	pendingPackImports: readable([]),
	takePendingPackImport: () => null,
	selectedCategory: readable(null),
	selectCategory: () => {},
	clearSelectedAsset: () => {},
	resetProjectPageSelection: () => {},
	clearSelectedPlugin: () => {}
});

export const workspaceSeams: WorkspaceSeams = empty();

/** Plugs parts in; the result puts back what was there before. */
export function setWorkspaceSeams(seams: Partial<WorkspaceSeams>): () => void {
	const before = { ...workspaceSeams };
	Object.assign(workspaceSeams, seams);
	return () => {
		Object.assign(workspaceSeams, before);
	};
}

export function resetWorkspaceSeams(): void {
	Object.assign(workspaceSeams, empty());
}
