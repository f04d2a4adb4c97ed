/** A run's preview shows frames at most 32 px wide, enlarged up to twice. */
export function previewScale(frameWidth: number): number {
	const width = Number.isFinite(frameWidth) ? Math.max(frameWidth, 1) : 1;
	return Math.min(2, 32 / width);
}
