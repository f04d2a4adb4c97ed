import type { Story } from '$model';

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
