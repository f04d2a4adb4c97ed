import { createMemoryStorage, type MemoryStorageOptions } from './memory-storage';

/** The storage the mocked facade module forwards to; replaced per test with `useMemoryStorage`. */
export const storageHolder: { current: ReturnType<typeof createMemoryStorage> } = {
	current: createMemoryStorage()
};

export function useMemoryStorage(options: MemoryStorageOptions = {}) {
	storageHolder.current = createMemoryStorage(options);
	return storageHolder.current;
}

/** Module body for `vi.mock('$storage/project-storage', ...)`. */
export const mockedFacade = {
	get ProjectStorage() {
		return storageHolder.current.module.ProjectStorage;
	},
	getStorageBackend: () => storageHolder.current.module.getStorageBackend(),
	getStorageCapabilities: () => storageHolder.current.module.getStorageCapabilities(),
	get storageCapabilities() {
		return storageHolder.current.module.storageCapabilities;
	}
};
