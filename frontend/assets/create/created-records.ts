/**
 * The records one create has added so far. When a later step fails they are taken out again, in one
 * story update, so a failed create leaves nothing behind in the story (the files it wrote stay in the
 * assets folder, as every replaced or deleted file does).
 */
import { editStory, hasId, listIn } from '$model/stores/story-store';

type RecordList = 'animations' | 'characters' | 'mapObjects';

export class CreatedRecords {
	private added: { list: RecordList; id: string }[] = [];

	note(list: RecordList, id: string): void {
		this.added.push({ list, id });
	}

	get count(): number {
		return this.added.length;
	}

	/** Removes every noted record from the story (one update); forgets them. */
	removeAll(): void {
		const added = this.added;
		this.added = [];
		if (added.length === 0) return;
		editStory((story) => {
			let changed = false;
			for (const { list, id } of added) {
				const records = listIn<unknown>(story, list);
				const index = records?.findIndex((entry) => hasId(entry, id)) ?? -1;
				if (records && index >= 0) {
					records.splice(index, 1);
					changed = true;
				}
			}
			return changed;
		});
	}
}
