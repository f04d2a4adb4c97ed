// Builds the example project archive that the hub seeds into the projects root:
//   node scripts/example-project/build.mjs
// writes frontend/static/example-project-dead-friend-horror.zip (served beside the front end).
// The archive holds one folder with `story.json` (schema 0) and `assets/`.
import { writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { drawAssets } from './art.mjs';
import { assetNames, exampleStory } from './story.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const archivePath = resolve(repo, 'frontend/static/example-project-dead-friend-horror.zip');
export const archiveFolder = 'dead-friend/';
const fixedDate = new Date(Date.UTC(2025, 0, 1));

/** Every file of the archive, by path inside it. */
export function exampleProjectFiles() {
	const story = exampleStory(resolve(repo, 'frontend/model/fixtures/default-story.json'));
	const files = { [archiveFolder + 'story.json']: Buffer.from(JSON.stringify(story, null, 2)) };
	for (const [name, bytes] of Object.entries(drawAssets(assetNames)))
		files[archiveFolder + 'assets/' + name] = bytes;
	return files;
}

export async function buildExampleProjectArchive() {
	const zip = new JSZip();
	zip.file(archiveFolder, null, { dir: true, date: fixedDate });
	zip.file(archiveFolder + 'assets/', null, { dir: true, date: fixedDate });
	for (const [path, bytes] of Object.entries(exampleProjectFiles()))
		zip.file(path, bytes, { date: fixedDate });
	return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE', compressionOptions: { level: 9 } });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
	const bytes = await buildExampleProjectArchive();
	writeFileSync(archivePath, bytes);
	console.log(`wrote ${archivePath} (${bytes.length} bytes)`);
}
