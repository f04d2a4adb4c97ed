import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ImportMakerProjectDialog from './ImportMakerProjectDialog.svelte';

type Props = {
	showReplaceWarning?: boolean;
	exporting?: boolean;
	onimport: (file: File) => Promise<void>;
	onexport?: () => void;
};

let app: ReturnType<typeof mount<Props, { open(file?: File): void }>> | null = null;

beforeEach(() => {
	// The test page's own modal support is not relied on: open and close toggle `open`.
	HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
		this.open = true;
	};
	HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
		this.open = false;
	};
});
afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
});

function showDialog(initial: Partial<Props>) {
	const props = $state<Props>({ onimport: async () => {}, ...initial });
	app = mount(ImportMakerProjectDialog, {
		target: document.body,
		props: {
			get showReplaceWarning() {
				return props.showReplaceWarning;
			},
			get exporting() {
				return props.exporting;
			},
			get onimport() {
				return props.onimport;
			},
			get onexport() {
				return props.onexport;
			}
		}
	}) as typeof app;
	flushSync();
	app!.open(new File(['x'], 'forest.qmpack'));
	flushSync();
	const button = (text: string) =>
		[...document.querySelectorAll('button')].find((element) => element.textContent?.trim() === text) ?? null;
	return { props, button };
}

describe('"Export project" in the import dialog', () => {
	it('is offered only with the replace warning, and calls the export straight away', () => {
		const onexport = vi.fn();
		const quiet = showDialog({ showReplaceWarning: false, onexport });
		expect(quiet.button('Export project')).toBeNull();
		quiet.props.showReplaceWarning = true;
		flushSync();
		expect(document.body.textContent).toContain('Importing will replace your current project!');
		quiet.button('Export project')!.click();
		flushSync();
		expect(onexport).toHaveBeenCalledTimes(1);
		// No confirmation of its own: the dialog stays as it was, the chosen file with it.
		expect(document.querySelector('dialog')!.open).toBe(true);
		expect(document.querySelector('[data-testid="chosen-pack"]')?.textContent).toBe('forest.qmpack');
	});

	it.each([
		['there is no export', { onexport: undefined }],
		['an export runs', { exporting: true }]
	])('is disabled while %s', (_, state) => {
		const { button } = showDialog({ showReplaceWarning: true, onexport: vi.fn(), ...state });
		expect(button('Export project')!.disabled).toBe(true);
	});

	it('is disabled while the import runs, and usable again when it failed', async () => {
		let fail!: (error: Error) => void;
		const onexport = vi.fn();
		const { button } = showDialog({
			showReplaceWarning: true,
			onexport,
			onimport: () => new Promise<void>((_, reject) => (fail = reject))
		});
		button('Import project')!.click();
		flushSync();
		expect(button('Export project')!.disabled).toBe(true);
		button('Export project')!.click();
		expect(onexport).not.toHaveBeenCalled();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		fail(new Error('Not a pack.'));
		await vi.waitFor(() => expect(button('Export project')!.disabled).toBe(false));
		expect(document.querySelector('[role="alert"].text-error, p[role="alert"]')?.textContent).toBe(
			'Not a pack.'
		);
	});
});
