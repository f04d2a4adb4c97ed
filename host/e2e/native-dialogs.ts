/** The host's native file dialogs, answered from a test as a user would, with xdotool. */
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor, type Harness } from './harness';

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The X window with this exact title, once it exists. */
export async function findWindow(harness: Harness, title: string): Promise<string | undefined> {
	const { stdout } = await run('xdotool', ['search', '--name', `^${title}$`], { env: harness.env }).catch(
		() => ({
			stdout: ''
		})
	);
	return stdout.trim().split('\n')[0] || undefined;
}

/**
 * Answers the native save dialog as a user would: the whole name field replaced by `path`, then
 * Return. A dialog that is mapped but not yet taking keys (a loaded machine) gets them again.
 * Resolves to the times (`Date.now()`) just before and just after the last Return was sent.
 */
export async function answerSaveDialog(
	harness: Harness,
	title: string,
	path: string
): Promise<{ before: number; after: number }> {
	await waitFor(`the dialog "${title}"`, () => findWindow(harness, title), 30_000);
	const answered = { before: NaN, after: NaN };
	for (let attempt = 0; attempt < 10; attempt++) {
		const id = await findWindow(harness, title);
		if (!id) return answered;
		await sleep(300);
		const xdotool = (...args: string[]) => run('xdotool', args, { env: harness.env }).catch(() => undefined);
		await xdotool('windowfocus', '--sync', id);
		await xdotool('key', '--clearmodifiers', 'ctrl+a');
		await xdotool('type', '--delay', '15', path);
		answered.before = Date.now();
		await xdotool('key', 'Return');
		answered.after = Date.now();
		const end = Date.now() + 2000;
		while (Date.now() < end && (await findWindow(harness, title))) await sleep(100);
	}
	return answered;
}

/** Cancels the native dialog as a user would, with Escape; again while it is still there. */
export async function cancelDialog(harness: Harness, title: string): Promise<void> {
	await waitFor(`the dialog "${title}"`, () => findWindow(harness, title), 30_000);
	for (let attempt = 0; attempt < 10; attempt++) {
		const id = await findWindow(harness, title);
		if (!id) return;
		await sleep(300);
		const xdotool = (...args: string[]) => run('xdotool', args, { env: harness.env }).catch(() => undefined);
		await xdotool('windowfocus', '--sync', id);
		await xdotool('key', 'Escape');
		const end = Date.now() + 2000;
		while (Date.now() < end && (await findWindow(harness, title))) await sleep(100);
	}
}
