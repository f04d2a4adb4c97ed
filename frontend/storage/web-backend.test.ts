import { describe, expect, it } from 'vitest';
import { isExternalAssetUrl, parseAssetPath, WebStorageBackend } from './web-backend';

describe('parseAssetPath', () => {
	it.each([
		['img-1-hero.png', ['img-1-hero.png']],
		['  assets/img-1-hero.png ', ['img-1-hero.png']],
		['ASSETS\\\\sub//a.png', ['sub', 'a.png']],
		['a.png?v=2#top', ['a.png']],
		['sub / a.png', ['sub', 'a.png']],
		['assets/assets/a.png', ['assets', 'a.png']],
		['', null],
		['   ', null],
		['assets/', null],
		['?x', null],
		['a/../b.png', null],
		['./a.png', null],
		['https://example.org/a.png', null],
		['BLOB:http://x/1', null]
	])('%j', (reference, segments) => {
		expect(parseAssetPath(reference)).toEqual(segments);
	});

	it('knows external references', () => {
		expect(
			['blob:x', 'Data:image/png;base64,', 'http://a', 'HTTPS://a', 'file:///a', 'ftp://a', 'httpx'].map(
				isExternalAssetUrl
			)
		).toEqual([true, true, true, true, true, false, false]);
	});
});

describe('without the File System Access API', () => {
	const backend = new WebStorageBackend();

	it('says so in its id and capabilities', () => {
		expect(backend.id).toBe('web-unsupported');
		expect(backend.getCapabilities()).toEqual({
			runtime: 'web',
			canPersist: false,
			canOpenFolder: false,
			canOpenPath: false,
			canPluginFolderOps: false,
			canRenameProjectDirectory: false
		});
	});

	it('reads nothing', async () => {
		expect([
			await backend.getRootDir(),
			await backend.getProjectDir('p'),
			await backend.getAssetsDir('p'),
			await backend.listProjectDirectories(),
			await backend.readStoryData('p'),
			await backend.projectExists('p'),
			await backend.listAssets('p'),
			await backend.getAssetUrl('p', 'a.png'),
			await backend.readAssetBinary('p', 'a.png'),
			await backend.listPluginFiles('p', '.js'),
			await backend.readPluginSource('p', 'a.js'),
			await backend.hasProjectsRoot(),
			await backend.chooseProjectsRoot()
		]).toEqual(['', 'p', 'p/assets', [], null, false, [], null, null, [], null, false, false]);
	});

	it.each([
		['Writing projects', () => backend.writeStoryData('p', {})],
		['Backing up projects', () => backend.backupStoryData('p', 0)],
		['Deleting projects', () => backend.deleteProjectDirectory('p')],
		['Writing assets', () => backend.writeAsset('p', 'a.png', new Uint8Array())],
		['Deleting assets', () => backend.deleteAsset('p', 'a.png')],
		['Writing plugin files', () => backend.writePluginFile('p', 'a.js', new Uint8Array())]
	])('refuses %s', async (words, write) => {
		await expect(write()).rejects.toThrow(
			`${words} is not available because this browser does not support File System Access API.`
		);
	});

	it('never renames or opens folders', async () => {
		await expect(backend.renameProjectDirectory()).rejects.toThrow(
			'Renaming project directories is not supported in browser mode.'
		);
		await expect(backend.openPath()).rejects.toThrow(
			'Opening native folders is not supported in browser mode.'
		);
	});
});
