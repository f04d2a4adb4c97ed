/** Which storage the maker's workspace stands on here. */
import { isDesktopShell } from '$shell/shell-bridge';
import { DesktopFileSystem } from './desktop-files';
import { hasWritableOpfs, OpfsFileSystem } from './opfs-files';
import type { WorkspaceFileSystem } from './workspace-files';

/** The desktop program's data folder, else the page's origin-private files, else none. */
export function pickWorkspaceFileSystem(): WorkspaceFileSystem | null {
	if (isDesktopShell()) return new DesktopFileSystem();
	if (hasWritableOpfs()) return new OpfsFileSystem();
	return null;
}
