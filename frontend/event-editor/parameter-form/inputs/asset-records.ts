import type { Story } from '$model';
import type { CreateDialogKind } from '$assets/create-dialog-seam';

interface NamedRecord {
	id: string;
	name: string;
}

const kinds: Record<string, { key: keyof Story; placeholder: string }> = {
	image: { key: 'images', placeholder: 'No image selected' },
	animation: { key: 'animations', placeholder: 'No animation selected' },
	'player-animation-picker': { key: 'animations', placeholder: 'No animation selected' },
	audio: { key: 'audio', placeholder: 'No audio selected' },
	npc: { key: 'characters', placeholder: 'No NPC selected' }
};

/** The story's records an asset kind chooses from (hidden ones left out), and its placeholder. */
export function assetRecordsOfKind(
	kind: string,
	story: Story
): { records: NamedRecord[]; placeholder: string } {
	const entry = kinds[kind];
	if (!entry) return { records: [], placeholder: 'Select option' };
	const list = story?.[entry.key];
	const records = ((Array.isArray(list) ? list : []) as (Partial<NamedRecord> & { hidden?: boolean })[])
		.filter(
			(record): record is NamedRecord & { hidden?: boolean } => !!record && typeof record.id === 'string'
		)
		.filter((record) => record.hidden !== true)
		.map((record) => ({
			id: record.id,
			name: typeof record.name === 'string' && record.name ? record.name : record.id
		}));
	return { records, placeholder: entry.placeholder };
}

const createKinds: Record<string, { kind: CreateDialogKind; label: string }> = {
	image: { kind: 'image', label: 'Image' },
	animation: { kind: 'animation', label: 'Animation' },
	audio: { kind: 'audio', label: 'Audio' },
	npc: { kind: 'npc', label: 'NPC' }
};

/** The create dialog a kind's input offers, with the word its button names it by; null for none. */
export function createKindOf(kind: string): { kind: CreateDialogKind; label: string } | null {
	return createKinds[kind] ?? null;
}
