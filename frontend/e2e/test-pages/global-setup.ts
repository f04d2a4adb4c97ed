import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';
import { buildTestPage, testPageNames, type TestPageName } from './build';

declare module 'vitest' {
	export interface ProvidedContext {
		testPageRoots: Record<TestPageName, string>;
	}
}

/** Builds every test page once for the whole run; the test files serve the built folders. */
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
	const root = await mkdtemp(join(tmpdir(), 'qm-test-pages-'));
	const roots = Object.fromEntries(testPageNames.map((name) => [name, join(root, name)])) as Record<
		TestPageName,
		string
	>;
	await Promise.all(testPageNames.map((name) => buildTestPage(name, roots[name])));
	project.provide('testPageRoots', roots);
	return () => rm(root, { recursive: true, force: true });
}
