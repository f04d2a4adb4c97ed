/**
 * The Events tab's pages, loaded with the tab: the actions side panel and the action page. Loading them
 * also gives the action rows their picker, their lists' add buttons and their preview badges, and the
 * parameter form its dialogue script editor, map pickers, event picker, choices, image-properties fields, animation
 * inputs and asset pickers.
 */
import { registerAssetPickers } from '$assets/picker/register';
import ActionPage from './ActionPage.svelte';
import AddActionButtons from './AddActionButtons.svelte';
import { registerAnimationInputs } from './animation-inputs/register';
import { registerChoicesInput } from './choices/register';
import { registerDialogueScriptEditor } from './dialogue-script/register';
import { registerImagePropertiesInput } from './image-properties/register';
import { registerMapPickers } from './map-pickers/register';
import { parameterPreviewText } from './previews/row-preview';
import { setActionRowSeams } from './row-seams';
import RowActionPicker from './RowActionPicker.svelte';
import ActionsSidePanel from './side-panel/ActionsSidePanel.svelte';
import { registerStoryEventPicker } from './story-event-picker/register';

setActionRowSeams({
	actionPicker: RowActionPicker,
	addButtons: AddActionButtons,
	previewText: parameterPreviewText
});
registerDialogueScriptEditor();
registerMapPickers();
registerImagePropertiesInput();
registerStoryEventPicker();
registerAnimationInputs();
registerChoicesInput();
registerAssetPickers();

export { ActionPage, ActionsSidePanel };
