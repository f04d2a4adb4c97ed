// Placeholder until the asset registry lands: replaced by an import of its `collectUsedAssetRefs`.
import type { Story } from '$model';

export function collectUsedAssetRefs(_story: Story): string[] {
	throw new Error('The asset registry is not available yet.');
}
