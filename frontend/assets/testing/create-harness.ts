/**
 * What the create-dialog and editor tests stand on: an in-memory assets folder behind the registry
 * (whose writes can be made to fail), asset URLs "asset://<folder>/<reference>", pictures of known
 * sizes, a fresh story, and helpers to drop a file and mount a component in a project's page.
 */
import { flushSync, mount, tick, unmount, type Component } from 'svelte';
import { vi } from 'vitest';
import { deepCopy, defaultStory, storyStore, type Story } from '$model';
import { installGameSeams } from '$runtime/game-seams';
import { resetAssetAccess, setAssetAccess } from '$shell/widgets/asset-access';
import { setAssetFileStorage, uploadAsset } from '../registry/asset-files';
import { installFakeImage, resetFakeImages } from './fake-image';

export const testFolder = 'qm_1_a';

export interface TestProject {
	/** The assets folder: file name → data. */
	files: Map<string, Blob>;
	/** Makes the write with this number (1 = the first from now on) fail with "disk full". */
	failWrite(number: number): void;
	story(): Story;
	mount<P extends Record<string, unknown>>(component: Component<P>, props: P): HTMLElement;
	/** What the component mounted into `root` exports (its `open()`, say). */
	exportsOf<T>(root: HTMLElement): T;
	/** Takes every mounted component out of the page (their elements stay referenced by the test). */
	unmountAll(): void;
	restore(): void;
}

export function setUpTestProject(story: Partial<Story> = {}): TestProject {
	installFakeImage();
	const files = new Map<string, Blob>();
	let writes = 0;
	let failing = -1;
	const restoreStorage = setAssetFileStorage({
		listAssets: async () => [...files.keys()],
		writeAsset: async (_folder, name, data) => {
			writes++;
			if (writes === failing) throw new Error('disk full');
			files.set(name, data as Blob);
		}
	});
	const restoreSeams = installGameSeams({
		projectAssets: {
			activeProjectFolder: () => testFolder,
			listAssetFiles: async () => [...files.keys()],
			collectUsedAssetRefs: () => [],
			getAssetUrl: async (folder, reference) => `asset://${folder}/${reference}`
		}
	});
	setAssetAccess({
		uploadAsset: (folder, file) => uploadAsset(folder ?? testFolder, file),
		loadAssetUrl: async (reference, folder) => `asset://${folder}/${reference}`
	});
	storyStore.set({ ...deepCopy(defaultStory), ...deepCopy(story) } as Story);
	const apps: ReturnType<typeof mount>[] = [];
	const exported = new WeakMap<HTMLElement, unknown>();
	return {
		files,
		failWrite(number) {
			failing = writes + number;
		},
		story: () => {
			let value!: Story;
			storyStore.subscribe((current) => (value = current))();
			return value;
		},
		mount(component, props) {
			const target = document.createElement('div');
			document.body.appendChild(target);
			const app = mount(component, { target, props, context: new Map([['folder_name', testFolder]]) });
			apps.push(app);
			exported.set(target, app);
			return target;
		},
		exportsOf: <T>(root: HTMLElement) => exported.get(root) as T,
		unmountAll() {
			apps.splice(0).forEach((app) => unmount(app));
		},
		restore() {
			apps.splice(0).forEach((app) => unmount(app));
			document.body.innerHTML = '';
			restoreSeams();
			restoreStorage();
			resetAssetAccess();
			resetFakeImages();
			storyStore.set(deepCopy(defaultStory));
			vi.unstubAllGlobals();
		}
	};
}

/** Lets promises, timers of 0 ms and Svelte's updates run. */
export async function settle(rounds = 4): Promise<void> {
	for (let i = 0; i < rounds; i++) {
		await tick();
		await new Promise((done) => setTimeout(done));
	}
	flushSync();
}

/** Drops a file on the first drop zone inside `root` and waits for its upload to end. */
export async function dropFile(root: ParentNode, name: string, type = 'image/png'): Promise<void> {
	await settle();
	const zone = root.querySelector('[data-testid="file-drop-zone"]');
	if (!zone) throw new Error('no drop zone');
	const drop = new Event('drop', { bubbles: true, cancelable: true });
	Object.defineProperty(drop, 'dataTransfer', { value: { files: [new File(['x'], name, { type })] } });
	zone.dispatchEvent(drop);
	await vi.waitFor(() => {
		flushSync();
		if (root.querySelector('[aria-label="Uploading"]')) throw new Error('still uploading');
	});
	await settle();
}

/** The button whose text is `label` (the first one), or throws. */
export function button(root: ParentNode, label: string | RegExp): HTMLButtonElement {
	const found = [...root.querySelectorAll('button')].find((candidate) => {
		const text = candidate.textContent?.replace(/\s+/g, ' ').trim() ?? '';
		return typeof label === 'string'
			? text === label || candidate.getAttribute('aria-label') === label
			: label.test(text);
	});
	if (!found) throw new Error(`no button ${label}`);
	return found;
}

/** Clicks and lets the result settle. */
export async function click(element: HTMLElement): Promise<void> {
	element.click();
	await settle();
}

/** Types a value into a field as a user would (an input event). */
export function typeInto(field: HTMLInputElement, value: string): void {
	field.value = value;
	field.dispatchEvent(new Event('input', { bubbles: true }));
	flushSync();
}
