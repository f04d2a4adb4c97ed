/**
 * The detail editors of every category, registered when the assets page's code first loads (it
 * loads with the page, not with the editor's start).
 */
import AutotileEditor from '../autotiles/AutotileEditor.svelte';
import NpcEditor from '../characters/NpcEditor.svelte';
import PlayerEditor from '../characters/PlayerEditor.svelte';
import AnimationEditor from '../editors/AnimationEditor.svelte';
import ImageEditor from '../editors/ImageEditor.svelte';
import MapObjectEditor from '../editors/MapObjectEditor.svelte';
import TilesetEditor from '../editors/TilesetEditor.svelte';
import ChoicesLayoutEditor from '../layouts/ChoicesLayoutEditor.svelte';
import DialogueLayoutEditor from '../layouts/DialogueLayoutEditor.svelte';
import AudioDetailEditor from './AudioDetailEditor.svelte';
import { registerDetailEditor } from './detail-editors';

let installed: (() => void) | null = null;

/** Registers the editors once; the result takes them out again. */
export function installDetailEditors(): () => void {
	if (installed) return installed;
	const undo = [
		registerDetailEditor('Image', { component: ImageEditor, recordProp: 'image' }),
		registerDetailEditor('Audio', { component: AudioDetailEditor, recordProp: 'audio' }),
		registerDetailEditor('Animation', { component: AnimationEditor, recordProp: 'animation' }),
		registerDetailEditor('Tileset', { component: TilesetEditor, recordProp: 'tileset' }),
		registerDetailEditor('Autotile', { component: AutotileEditor, recordProp: 'terrain' }),
		registerDetailEditor('Map object', { component: MapObjectEditor, recordProp: 'mapObject' }),
		registerDetailEditor('Player', { component: PlayerEditor, recordProp: 'player' }),
		registerDetailEditor('NPC', { component: NpcEditor, recordProp: 'character' }),
		registerDetailEditor('Dialogue layout', { component: DialogueLayoutEditor, recordProp: 'layout' }),
		registerDetailEditor('Choices layout', { component: ChoicesLayoutEditor, recordProp: 'layout' })
	];
	installed = () => {
		undo.reverse().forEach((step) => step());
		installed = null;
	};
	return installed;
}
