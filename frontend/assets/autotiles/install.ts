/**
 * Plugs the create-autotile dialog in where autotiles are created in passing: the map editor's
 * autotile palette ("+ Create terrain") and the creation dialogs by kind. The editor's client
 * hooks call it once.
 */
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import { registerCreateDialog } from '../create-dialog-seam';
import LazyCreateAutotileDialog from './LazyCreateAutotileDialog.svelte';

export function installAutotiles(): () => void {
	const unregister = registerCreateDialog('autotile', LazyCreateAutotileDialog);
	const restoreFrame = setMapEditorFrameSeams({ createAutotileDialog: LazyCreateAutotileDialog });
	return () => {
		restoreFrame();
		unregister();
	};
}
