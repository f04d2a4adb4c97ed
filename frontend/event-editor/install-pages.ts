/** Puts the event editor's pages into the map editor's Events tab (the editor's client hooks call this once). */
import { setMapEditorFrameSeams } from '$map-editor/frame/frame-seams';
import LazyActionPage from './LazyActionPage.svelte';
import LazyStartListPanel from './LazyStartListPanel.svelte';

export function installEventEditorPages(): () => void {
	return setMapEditorFrameSeams({ actionPage: LazyActionPage, eventsPanel: LazyStartListPanel });
}
