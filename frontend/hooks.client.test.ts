import { afterEach, expect, it, vi } from 'vitest';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('@sentry/sveltekit', () => ({ init: vi.fn(), handleErrorWithSentry: vi.fn(() => vi.fn()) }));

afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
	document.body.innerHTML = '';
});

// Loading the whole boot module (error reporting, analytics, the map editor's seams) takes
// seconds on a busy machine: each test has 60 s.
it('hands every game the editor starts to the crash handler', async () => {
	await import('./hooks.client');
	const { gameSeams } = await import('$runtime/game-seams');
	vi.spyOn(console, 'error').mockImplementation(() => {});
	document.body.innerHTML = '<dialog id="crashed-modal"></dialog>';
	const dialog = document.getElementById('crashed-modal') as HTMLDialogElement;
	let destroy = () => {};
	gameSeams.session.installGameCrashHandler({ events: { once: (_event, handler) => (destroy = handler) } });

	const rejection = new Event('unhandledrejection') as Event & { reason: unknown };
	Object.defineProperty(rejection, 'reason', { value: 'texture missing' });
	window.dispatchEvent(rejection);
	expect(dialog.open).toBe(true);
	destroy();
	// The first import compiles the whole client entry, slow on a busy machine.
}, 60_000);

it('plugs saving and loading into every game', async () => {
	await import('./hooks.client');
	const { sceneSeams } = await import('$runtime/scene-seams');
	const { gameSeams } = await import('$runtime/game-seams');
	const { hasActionExecute } = await import('$runtime/actions/execute-seams');
	const saves = await import('$runtime/saves');
	expect(sceneSeams.snapshots.restoreMapFromSnapshot).toBe(saves.restoreMapFromSnapshot);
	expect(gameSeams.session.hasPendingSaveRecord).toBe(saves.hasPendingSaveRecord);
	expect(['saveGameAction', 'loadGameAction'].map(hasActionExecute)).toEqual([true, true]);
}, 60_000);

it('puts the save slots into the in-game menu and the play-test page into the workspace', async () => {
	await import('./hooks.client');
	const { containerSeams } = await import('$runtime/game-container/container-seams');
	const { workspaceSeams } = await import('$shell/workspace/workspace-seams');
	const { default: SaveLoadPanel } = await import('$shell/play/SaveLoadPanel.svelte');
	const { default: LazyPlayTestPage } = await import('$shell/play/LazyPlayTestPage.svelte');
	expect(containerSeams.saveLoadPanel).toBe(SaveLoadPanel);
	expect(workspaceSeams.playTestPage).toBe(LazyPlayTestPage);
}, 60_000);

it('plugs the asset registry into the game, the workspace and the map editor frame', async () => {
	await import('./hooks.client');
	const { gameSeams } = await import('$runtime/game-seams');
	const { workspaceSeams } = await import('$shell/workspace/workspace-seams');
	const { mapEditorFrameSeams } = await import('$map-editor/frame/frame-seams');
	const registry = await import('$assets/registry');
	expect(gameSeams.projectAssets.collectUsedAssetRefs).toBe(registry.collectUsedAssetRefs);
	expect(mapEditorFrameSeams.storyCategories).toBe(registry.storyCategories);
	workspaceSeams.selectCategory('Map object');
	expect(registry.selectedCategory).toBe(workspaceSeams.selectedCategory);
	let chosen: string | null = null;
	registry.selectedCategory.subscribe((value) => (chosen = value))();
	expect(chosen).toBe('Map object');
	workspaceSeams.resetProjectPageSelection();
	registry.selectedCategory.subscribe((value) => (chosen = value))();
	expect(chosen).toBeNull();
}, 60_000);

it('registers the asset create dialogs by kind and in the map editor palettes', async () => {
	await import('./hooks.client');
	const { createDialogs } = await import('$assets/create-dialog-seam');
	const { mapEditorFrameSeams } = await import('$map-editor/frame/frame-seams');
	let dialogs: Record<string, unknown> = {};
	createDialogs.subscribe((value) => (dialogs = value))();
	expect(Object.keys(dialogs).sort()).toEqual(
		expect.arrayContaining(['animation', 'audio', 'image', 'map-object', 'npc', 'tileset'])
	);
	expect(mapEditorFrameSeams.createTilesetDialog).toBe(dialogs.tileset);
	expect(mapEditorFrameSeams.createMapObjectDialog).toBe(dialogs['map-object']);
}, 60_000);

it("plays animated portraits with the asset previews' strip player", async () => {
	await import('./hooks.client');
	const { stripPreviewComponent } = await import('$runtime/overlay/strip-preview');
	const { default: AnimationStripPreview } = await import('$assets/previews/AnimationStripPreview.svelte');
	expect(stripPreviewComponent()).toBe(AnimationStripPreview);
}, 60_000);

it('plugs the pack dialogs and the queue of handed-over packs into the workspace and start-up', async () => {
	await import('./hooks.client');
	const { workspaceSeams } = await import('$shell/workspace/workspace-seams');
	const { startupHooks } = await import('$shell/boot/startup-hooks');
	const queue = await import('$shell/pack-open/pack-open-queue');
	const { default: WorkspaceImportDialog } =
		await import('$asset-packs/dialogs/WorkspaceImportDialog.svelte');
	const { default: WorkspaceStarterDialog } =
		await import('$asset-packs/dialogs/WorkspaceStarterDialog.svelte');
	expect(workspaceSeams.importAssetPackDialog).toBe(WorkspaceImportDialog);
	expect(workspaceSeams.starterAssetPacksDialog).toBe(WorkspaceStarterDialog);
	expect(workspaceSeams.pendingPackImports).toBe(queue.pendingQmpackImports);
	expect(workspaceSeams.takePendingPackImport).toBe(queue.takePendingAssetPackImport);
	// The build under test names no starter list: a new project is not offered one.
	expect(workspaceSeams.offerStarterPacks()).toBe(false);
	// Outside the desktop shell the listener starts nothing.
	await expect(startupHooks.assetPackOpenListener()).resolves.toBeUndefined();
}, 60_000);

it('gives the asset detail editors the asset picker and the playing strip', async () => {
	await import('./hooks.client');
	const { pickerSeams } = await import('$assets/picker-seams');
	const { default: AssetPicker } = await import('$assets/picker/AssetPicker.svelte');
	const { default: AnimationStripPreview } = await import('$assets/previews/AnimationStripPreview.svelte');
	let seams: unknown;
	pickerSeams.subscribe((value) => (seams = value))();
	expect(seams).toEqual({ assetPicker: AssetPicker, animationStripPreview: AnimationStripPreview });
}, 60_000);
