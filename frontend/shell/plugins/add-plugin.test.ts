import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addPluginFile, uploadFailedText, wrongSuffixText, type PluginFileWriter } from './add-plugin';
import { decidePluginTrust, pluginSourceHash, setPluginTrustAsker } from './plugin-trust';

const folder = 'qm_1234abcd_story';

function memoryFolder(failWrite = false): PluginFileWriter & { files: Map<string, Uint8Array> } {
	const files = new Map<string, Uint8Array>();
	return {
		files,
		async writeProjectPluginFile(_folder, name, bytes) {
			if (failWrite) throw new Error('disk full');
			files.set(name, bytes);
		},
		async readProjectPluginSource(_folder, name) {
			const bytes = files.get(name);
			return bytes ? new TextDecoder().decode(bytes) : null;
		}
	};
}

const file = (name: string, text = 'export default { name: "P", actions: [] };') => new File([text], name);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('adding a plug-in file', () => {
	it.each(['x.js', 'x.qm-maker.js.txt', 'qm-maker.js', 'X.QM-MAKER.JS'])(
		'refuses %j and writes nothing',
		async (name) => {
			const storage = memoryFolder();
			expect(await addPluginFile(folder, file(name), storage)).toBe(wrongSuffixText);
			expect(storage.files.size).toBe(0);
		}
	);

	it('writes the bytes and trusts exactly what was written', async () => {
		const storage = memoryFolder();
		const source = '\uFEFFexport default { name: "Ünï", actions: [] };';
		expect(await addPluginFile(folder, file('p.qm-maker.js', source), storage)).toBeNull();
		const written = await storage.readProjectPluginSource(folder, 'p.qm-maker.js');
		expect(written).not.toBeNull();
		const asked = vi.fn(async () => false);
		const remove = setPluginTrustAsker(asked);
		const outcome = await decidePluginTrust(folder, '1234abcd', [
			{ name: 'p.qm-maker.js', source: written!, hash: await pluginSourceHash(written!) }
		]);
		remove();
		expect(asked).not.toHaveBeenCalled();
		expect(outcome.allowed).toEqual(['p.qm-maker.js']);
	});

	it('a failed write shows one line and logs the cause', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		expect(await addPluginFile(folder, file('p.qm-maker.js'), memoryFolder(true))).toBe(uploadFailedText);
		expect(error).toHaveBeenCalledWith('Failed to upload plugin:', expect.any(Error));
		expect(localStorage.length).toBe(0);
	});
});
