/** The zoom field's text for a zoom factor: the rounded percentage. */
export function formatZoomPercent(zoom: number): string {
	return `${Math.round(zoom * 100)}%`;
}

/** The zoom factor typed into the zoom field ("150", " 75% "), or null when it is no number. */
export function parseZoomPercent(text: string): number | null {
	const trimmed = text.trim().replace('%', '').trim();
	if (trimmed === '') return null;
	const number = Number(trimmed);
	return Number.isFinite(number) ? number / 100 : null;
}
