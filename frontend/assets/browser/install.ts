/**
 * Plugs the project assets page into the workspace and gives it the detail editors of the
 * categories this folder's editors cover. The editor's client hooks call it once.
 */
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';
import NpcEditor from '../characters/NpcEditor.svelte';
import PlayerEditor from '../characters/PlayerEditor.svelte';
import ImageEditor from '../editors/ImageEditor.svelte';
import AnimationEditor from '../editors/AnimationEditor.svelte';
import MapObjectEditor from '../editors/MapObjectEditor.svelte';
import TilesetEditor from '../editors/TilesetEditor.svelte';
import ChoicesLayoutEditor from '../layouts/ChoicesLayoutEditor.svelte';
import DialogueLayoutEditor from '../layouts/DialogueLayoutEditor.svelte';
import AudioDetailEditor from './AudioDetailEditor.svelte';
import ProjectAssetsPage from './ProjectAssetsPage.svelte';
import { registerDetailEditor } from './detail-editors';

export function installAssetsPage(): () => void {
	const undo = [
		setWorkspaceSeams({ projectAssetsPage: ProjectAssetsPage }),
		registerDetailEditor('Image', { component: ImageEditor, recordProp: 'image' }),
		registerDetailEditor('Audio', { component: AudioDetailEditor, recordProp: 'audio' }),
		registerDetailEditor('Animation', { component: AnimationEditor, recordProp: 'animation' }),
		registerDetailEditor('Tileset', { component: TilesetEditor, recordProp: 'tileset' }),
		registerDetailEditor('Map object', { component: MapObjectEditor, recordProp: 'mapObject' }),
		registerDetailEditor('Player', { component: PlayerEditor, recordProp: 'player' }),
		registerDetailEditor('NPC', { component: NpcEditor, recordProp: 'character' }),
		registerDetailEditor('Dialogue layout', { component: DialogueLayoutEditor, recordProp: 'layout' }),
		registerDetailEditor('Choices layout', { component: ChoicesLayoutEditor, recordProp: 'layout' })
	];
	return () => undo.reverse().forEach((step) => step());
}
