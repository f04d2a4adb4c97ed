/**
 * Building the standalone player and packing it as the archive the editor carries
 * ("game-container.zip" in the editor's build folder; the web export copies its entries into every
 * exported game).
 */
import { spawn } from 'node:child_process';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** Where the player build lands (the archive's content). */
export const playerBuildDir = 'build/player';

/** The archive's name in the editor's build folder. */
export const playerArchiveName = 'game-container.zip';

/** The editor's static files the player carries too. */
export const sharedStaticFiles = ['favicon-16x16.png', 'favicon-32x32.png'];

/** Every entry gets this date, so the same build always packs the same bytes. */
const fixedDate = new Date(Date.UTC(2020, 0, 1));

/** Copies the page icons into the player build. */
export async function copyPlayerStaticFiles() {
	const out = resolve(repoRoot, playerBuildDir);
	await mkdir(out, { recursive: true });
	for (const name of sharedStaticFiles) {
		await copyFile(resolve(repoRoot, 'frontend/static', name), join(out, name));
	}
}

/** Builds the player into `playerBuildDir` in a process of its own; rejects when the build fails. */
export async function buildPlayer() {
	// Both are filled anew: Vite does not empty an output folder outside the player's own folder.
	await rm(resolve(repoRoot, playerBuildDir), { recursive: true, force: true });
	await rm(resolve(repoRoot, 'build/player-kit/output'), { recursive: true, force: true });
	const vite = resolve(repoRoot, 'node_modules/vite/bin/vite.js');
	await new Promise((done, fail) => {
		const child = spawn(process.execPath, [vite, 'build'], {
			cwd: resolve(repoRoot, 'player'),
			stdio: 'inherit',
			env: { ...process.env }
		});
		child.on('error', fail);
		child.on('exit', (code, signal) =>
			code === 0 ? done(undefined) : fail(new Error(`player build failed (${signal ?? `exit code ${code}`})`))
		);
	});
}

/**
 * Packs a folder as a ZIP: every file under its own path relative to the folder, "/"-separated,
 * stored (the web export copies every entry into a stored archive, and reading a stored entry
 * costs nothing; the host compresses what it embeds anyway), with a fixed date; files in sorted
 * order.
 * @param {string} folder
 * @returns {Promise<Uint8Array>}
 */
export async function zipFolder(folder) {
	const zip = new JSZip();
	const names = (await readdir(folder, { recursive: true, withFileTypes: true }))
		.filter((entry) => entry.isFile())
		.map((entry) => relative(folder, join(entry.parentPath, entry.name)))
		.sort();
	for (const name of names) {
		zip.file(name.split(sep).join('/'), await readFile(join(folder, name)), {
			date: fixedDate,
			createFolders: false
		});
	}
	return zip.generateAsync({ type: 'uint8array', compression: 'STORE' });
}

/**
 * Builds the player and writes its archive into the editor's build folder.
 * @param {string} editorBuildDir
 */
export async function buildPlayerArchive(editorBuildDir) {
	await buildPlayer();
	const bytes = await zipFolder(resolve(repoRoot, playerBuildDir));
	await writeFile(join(editorBuildDir, playerArchiveName), bytes);
}
