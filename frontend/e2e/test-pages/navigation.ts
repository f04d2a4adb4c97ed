/** The page has no router: an opened address is recorded where the tests read it. */
export async function goto(path: string): Promise<void> {
	document.body.dataset.openedPath = path;
}
