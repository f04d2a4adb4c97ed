/**
 * The Events tab's pages, loaded with the tab: the start list and the action page. Loading them
 * also gives the action rows their picker and their lists' add buttons, and the parameter form
 * its dialogue script editor.
 */
import ActionPage from './ActionPage.svelte';
import AddActionButtons from './AddActionButtons.svelte';
import { registerDialogueScriptEditor } from './dialogue-script/register';
import { setActionRowSeams } from './row-seams';
import RowActionPicker from './RowActionPicker.svelte';
import StartListPanel from './StartListPanel.svelte';

setActionRowSeams({ actionPicker: RowActionPicker, addButtons: AddActionButtons });
registerDialogueScriptEditor();

export { ActionPage, StartListPanel };
