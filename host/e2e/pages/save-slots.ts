// Test page for the real-host tests: the desktop editor's save slots on the page, driven through
// the real page bridge.
import { createProjectSaveStorage } from '$runtime/saves/save-storage';
import { activeProjectFolder } from '$shell/hub/catalog';
import { desktopProjectSaveFiles } from '$storage/save-files';

const target = window as unknown as Record<string, unknown>;
target.qmSaveSlots = createProjectSaveStorage(desktopProjectSaveFiles());
target.qmActiveProjectFolder = activeProjectFolder;
