/** Enter or Space on a focused card opens it; Space does not scroll the page. */
export function activateOnKey(event: KeyboardEvent, activate: () => void): void {
	if (event.target !== event.currentTarget) return;
	if (event.key !== 'Enter' && event.key !== ' ') return;
	event.preventDefault();
	activate();
}
