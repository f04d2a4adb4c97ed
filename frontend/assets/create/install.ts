/**
 * Registers the create dialogs: by kind for the places that create an asset in passing, and the
 * tileset and map-object dialogs in the map editor's palettes. Each dialog's code loads when it is
 * first opened. The editor's client hooks call it once.
 */
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import { registerCreateDialog } from '../create-dialog-seam';
import LazyCreateAnimationDialog from './lazy/LazyCreateAnimationDialog.svelte';
import LazyCreateAudioDialog from './lazy/LazyCreateAudioDialog.svelte';
import LazyCreateImageDialog from './lazy/LazyCreateImageDialog.svelte';
import LazyCreateMapObjectDialog from './lazy/LazyCreateMapObjectDialog.svelte';
import LazyCreateNpcDialog from './lazy/LazyCreateNpcDialog.svelte';
import LazyCreateTilesetDialog from './lazy/LazyCreateTilesetDialog.svelte';

export function installCreateDialogs(): () => void {
	const unregister = [
		registerCreateDialog('animation', LazyCreateAnimationDialog),
		registerCreateDialog('npc', LazyCreateNpcDialog),
		registerCreateDialog('image', LazyCreateImageDialog),
		registerCreateDialog('audio', LazyCreateAudioDialog),
		registerCreateDialog('tileset', LazyCreateTilesetDialog),
		registerCreateDialog('map-object', LazyCreateMapObjectDialog)
	];
	const restoreFrame = setMapEditorFrameSeams({
		createTilesetDialog: LazyCreateTilesetDialog,
		createMapObjectDialog: LazyCreateMapObjectDialog
	});
	return () => {
		restoreFrame();
		unregister.forEach((undo) => undo());
	};
}
