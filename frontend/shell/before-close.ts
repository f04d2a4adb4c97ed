/**
 * Work the page finishes before its window closes. The desktop host calls
 * `window.__qmBeforeClose()` when the user closes the window and waits (a few seconds at most)
 * for the promise before it destroys the window; a browser only gets `pagehide`.
 */
type CloseTask = () => Promise<unknown>;

const tasks = new Set<CloseTask>();

declare global {
	interface Window {
		__qmBeforeClose?: () => Promise<void>;
	}
}

export async function runBeforeCloseTasks(): Promise<void> {
	await Promise.allSettled([...tasks].map((task) => Promise.resolve().then(task)));
}

/** Registers a task to finish before the window closes; the result removes it again. */
export function onBeforeClose(task: CloseTask): () => void {
	tasks.add(task);
	if (typeof window !== 'undefined') window.__qmBeforeClose = runBeforeCloseTasks;
	return () => {
		tasks.delete(task);
	};
}
