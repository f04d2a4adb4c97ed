/** When a placed story event trigger takes itself off the map. */
export type RemoveCondition =
	{ type: 'after-finish' } | { type: 'after-plays'; count: number } | { type: 'none' };

/** "after-finish" and "after-plays" (count 1 unless given) as named; anything else never removes. */
export function createRemoveCondition(type: unknown, count?: unknown): RemoveCondition {
	if (type === 'after-finish') return { type: 'after-finish' };
	if (type === 'after-plays')
		return { type: 'after-plays', count: typeof count === 'number' && Number.isFinite(count) ? count : 1 };
	return { type: 'none' };
}
