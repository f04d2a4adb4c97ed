// Test page for the browser end-to-end tests: puts the storage modules on the page.
import { ProjectStorage, getStorageBackend, getStorageCapabilities } from '$storage/project-storage';

const target = window as unknown as Record<string, unknown>;
target.qmStorage = ProjectStorage;
target.qmBackend = getStorageBackend();
target.qmCapabilities = getStorageCapabilities();
target.qmReady = true;
