/**
 * The browser storage back-end's projects folder for end-to-end tests: the directory picker is
 * answered with the origin-private folder "projects", chosen once per browser context (which seeds
 * the example project), and tests write and read the project files there directly.
 */
import type { BrowserContext, Page } from 'playwright-core';
import type { E2eSession } from './browser';

/** Answers the directory picker with the origin-private folder "projects". */
export const projectsPickerScript = () => {
	(window as unknown as Record<string, unknown>).showDirectoryPicker = async () => {
		const opfs = await navigator.storage.getDirectory();
		return opfs.getDirectoryHandle('projects', { create: true });
	};
};

export interface ProjectsPage {
	page: Page;
	/** Uncaught page errors (and console errors when asked for). */
	errors: string[];
	/** Every console message's text. */
	logs: string[];
}

/**
 * Pages of one session's origin in a browser context whose projects folder was chosen once. Each
 * page starts on a plain file of the origin, so its private files can be written before the
 * editor opens.
 */
export function projectsFolderPages(session: E2eSession, options: { consoleErrors?: boolean } = {}) {
	let context: BrowserContext | null = null;
	return {
		async newPage(): Promise<ProjectsPage> {
			if (!context) {
				const opened = await session.newPage();
				await opened.context.addInitScript(projectsPickerScript);
				await opened.page.goto(session.baseUrl + '/editor');
				await opened.page.getByRole('button', { name: 'Projects folder: /Not set' }).click();
				await opened.page.getByTestId('project-card').first().waitFor();
				await opened.page.close();
				context = opened.context;
			}
			const page = await context.newPage();
			const errors: string[] = [];
			const logs: string[] = [];
			page.on('pageerror', (error) => errors.push(error.message));
			page.on('console', (message) => {
				logs.push(message.text());
				if (options.consoleErrors && message.type() === 'error') errors.push(message.text());
			});
			await page.goto(session.baseUrl + '/favicon-16x16.png');
			return { page, errors, logs };
		},
		async close() {
			await context?.close();
			context = null;
		}
	};
}

/** Writes a file under the projects folder ("<folder>/<path>"), creating its folders. */
export function writeRootFile(page: Page, path: string, contents: string | number[]): Promise<void> {
	return page.evaluate(
		async ([segments, data]) => {
			let dir = await (
				await navigator.storage.getDirectory()
			).getDirectoryHandle('projects', { create: true });
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
			const writable = await (
				await dir.getFileHandle(segments[segments.length - 1], { create: true })
			).createWritable();
			await writable.write(typeof data === 'string' ? data : new Uint8Array(data));
			await writable.close();
		},
		[path.split('/'), contents] as const
	);
}

/** A file's text under the projects folder, or null when it does not exist. */
export function readRootFile(page: Page, path: string): Promise<string | null> {
	return page.evaluate(async (segments) => {
		try {
			let dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('projects');
			for (const part of segments.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
			return await (await (await dir.getFileHandle(segments[segments.length - 1])).getFile()).text();
		} catch {
			return null;
		}
	}, path.split('/'));
}

export const writeStoryFile = (page: Page, folder: string, story: object) =>
	writeRootFile(page, `${folder}/story.json`, JSON.stringify(story));

/** The project's saved `story.json`, parsed; fails when the file is missing. */
export async function readStoryFile<T = Record<string, unknown>>(page: Page, folder: string): Promise<T> {
	const text = await readRootFile(page, `${folder}/story.json`);
	if (text === null) throw new Error(`no story.json in ${folder}`);
	return JSON.parse(text) as T;
}
