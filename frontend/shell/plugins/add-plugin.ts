/**
 * Adding a plug-in file the user chose to the open project. The user picked the file themselves,
 * so the module as written is remembered as trusted: the reload that follows does not ask.
 */
import { ProjectStorage } from '$storage/project-storage';
import { getProjectId } from '../hub/catalog';
import { pluginFileSuffix } from './plugin-loader';
import { pluginSourceHash, rememberTrust } from './plugin-trust';

export const wrongSuffixText = 'Plugin files must have the .qm-maker.js extension';
export const uploadFailedText = 'Failed to upload plugin file';

export interface PluginFileWriter {
	writeProjectPluginFile(folder: string, name: string, bytes: Uint8Array): Promise<void>;
	readProjectPluginSource(folder: string, name: string): Promise<string | null>;
}

/** Writes the file into the project's plugins folder; answers the error line to show, or null. */
export async function addPluginFile(
	folder: string,
	file: File,
	storage: PluginFileWriter = ProjectStorage
): Promise<string | null> {
	if (!file.name.endsWith(pluginFileSuffix)) return wrongSuffixText;
	try {
		await storage.writeProjectPluginFile(folder, file.name, new Uint8Array(await file.arrayBuffer()));
		// Trust what the loader will read back, byte for byte as it decodes it.
		const written = await storage.readProjectPluginSource(folder, file.name);
		if (written !== null) rememberTrust(getProjectId(folder), [await pluginSourceHash(written)], 'trusted');
		return null;
	} catch (error) {
		console.error('Failed to upload plugin:', error);
		return uploadFailedText;
	}
}
