import { inject } from 'vitest';
import type { TestPageName } from './build';

/** The built folder of a test page (built once for the run by the global set-up). */
export function testPageRoot(name: TestPageName): string {
	return inject('testPageRoots')[name];
}
