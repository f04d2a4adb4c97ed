/**
 * Plugs the queue of handed-over packs into start-up (the listener starts with the client) and
 * into the workspace (which offers queued packs in its import dialog).
 */
import { setStartupHooks } from '../boot/startup-hooks';
import { setWorkspaceSeams } from '../workspace/workspace-seams';
import {
	initAssetPackOpenListener,
	pendingQmpackImports,
	takePendingAssetPackImport
} from './pack-open-queue';

export function installAssetPackOpenQueue(): void {
	setStartupHooks({ assetPackOpenListener: () => initAssetPackOpenListener() });
	setWorkspaceSeams({
		pendingPackImports: pendingQmpackImports,
		takePendingPackImport: takePendingAssetPackImport
	});
}
