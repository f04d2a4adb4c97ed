/**
 * The layer the tile tools paint into when a map is shown: the one chosen last on that map while
 * it still has it, else its bottom layer ("" for a map without layers). A layer chosen on another
 * map never carries over: its id may name no layer here, and painting would silently do nothing.
 */
export function layerToPaint(layerIds: readonly string[], remembered: string | undefined): string {
	if (remembered && layerIds.includes(remembered)) return remembered;
	return layerIds[layerIds.length - 1] ?? '';
}
