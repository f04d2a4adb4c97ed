/** Which dialogue and choices layouts the story uses when an action names none. */
import type { Story } from '$model';
import { editStory, noMapRecordChanged } from '$model/stores/story-store';
import type { LayoutCategory } from '../registry';

const defaultField = {
	'Dialogue layout': 'defaultDialogLayoutId',
	'Choices layout': 'defaultChoiceLayoutId'
} as const;

export function isDefaultLayout(
	story: Story | null | undefined,
	category: LayoutCategory,
	id: string
): boolean {
	const gameUI = story?.gameUI as Record<string, unknown> | undefined;
	return typeof gameUI === 'object' && gameUI !== null && gameUI[defaultField[category]] === id;
}

/** Makes the layout the story's default of its kind. */
export function setDefaultLayout(category: LayoutCategory, id: string): void {
	editStory((story) => {
		const holder = story as unknown as Record<string, unknown>;
		if (typeof holder.gameUI !== 'object' || holder.gameUI === null || Array.isArray(holder.gameUI))
			holder.gameUI = {};
		const gameUI = holder.gameUI as Record<string, unknown>;
		if (gameUI[defaultField[category]] === id) return false;
		gameUI[defaultField[category]] = id;
	}, noMapRecordChanged);
}
