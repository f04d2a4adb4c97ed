import { createRawSnippet, flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnimationAsset, AudioAsset, MapObjectDefinition, TilesetAsset } from '$model';
import { registerFakeImage } from '../testing/fake-image';
import {
	button,
	click,
	dropFile,
	setUpTestProject,
	settle,
	typeInto,
	type TestProject
} from '../testing/create-harness';
import CreateImageDialog from '../create/CreateImageDialog.svelte';
import AnimationEditor from './AnimationEditor.svelte';
import AnimationSelectField from './AnimationSelectField.svelte';
import AudioEditor from './AudioEditor.svelte';
import EditableItemList from './EditableItemList.svelte';
import EditorModal from './EditorModal.svelte';
import MapObjectEditor from './MapObjectEditor.svelte';
import TilesetEditor from './TilesetEditor.svelte';

let project: TestProject;
beforeEach(() => {
	project = setUpTestProject();
	// Every element of the test DOM is 250 px wide.
	vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(250);
});
afterEach(() => {
	project.restore();
	vi.restoreAllMocks();
});

/** A record held as a parent's `$state` and handed down bound, as the asset detail page does. */
function bound<K extends string, T extends object>(key: K, record: T, extra: Record<string, unknown> = {}) {
	const state = $state({ record });
	const props = Object.defineProperty({ ...extra }, key, {
		get: () => state.record,
		set: (value: T) => (state.record = value),
		enumerable: true
	}) as Record<K, T>;
	return { state, props };
}

const text = (root: ParentNode) => root.textContent?.replace(/\s+/g, ' ') ?? '';
const collisionEditor = (root: ParentNode) => root.querySelector('[data-testid="collision-box-image"]');

describe('MapObjectEditor', () => {
	it('adds a 10 x 10 collision box at the corner of a static object and removes it again', async () => {
		registerFakeImage('asset://qm_1_a/rock.png', 32, 32);
		const { state, props } = bound('mapObject', <MapObjectDefinition>{
			id: 'o1',
			name: 'Rock',
			src: 'rock.png',
			type: 'static',
			collisionBox: null
		});
		const root = project.mount(MapObjectEditor, props);
		await settle();
		expect(collisionEditor(root)).toBeNull();
		expect(root.querySelector('img[alt="Map object"]')).not.toBeNull();
		await click(button(root, 'Add collision'));
		expect(state.record.collisionBox).toEqual({ x: 0, y: 0, width: 10, height: 10 });
		expect(root.querySelector('.collision-box')?.getAttribute('data-box')).toBe('0,0,10,10');
		await click(button(root, 'Remove collision'));
		expect(state.record.collisionBox).toBeNull();
		expect(collisionEditor(root)).toBeNull();
	});

	it('edits the collision box of an animated object over the first frame of its strip', async () => {
		registerFakeImage('asset://qm_1_a/torch.png', 64, 16);
		const { state, props } = bound('mapObject', <MapObjectDefinition>{
			id: 'o2',
			name: 'Torch',
			src: 'torch.png',
			type: 'animated',
			collisionBox: null,
			animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 6, margin: 0, spacing: 0 }
		});
		const root = project.mount(MapObjectEditor, props);
		await settle();
		expect(text(root)).toContain('Map object preview');
		expect(collisionEditor(root)).toBeNull();
		await click(button(root, 'Add collision'));
		const editor = collisionEditor(root)!;
		expect(editor).not.toBeNull();
		// The picture is the first 16 x 16 frame, shown 250 px wide: a drag far to the right stops
		// the box at the frame's edge (x 6), not the strip's (x 54).
		const move = editor.querySelector<HTMLElement>('[data-mode="move"]')!;
		move.dispatchEvent(new MouseEvent('mousedown', { clientX: 10, clientY: 10, bubbles: true, button: 0 }));
		document.dispatchEvent(new MouseEvent('mousemove', { clientX: 900, clientY: 10 }));
		document.dispatchEvent(new MouseEvent('mouseup', { clientX: 900, clientY: 10 }));
		flushSync();
		expect(state.record.collisionBox).toEqual({ x: 6, y: 0, width: 10, height: 10 });
		await click(button(root, 'Remove collision'));
		expect(state.record.collisionBox).toBeNull();
	});

	it('shows no preview and no collision buttons for an animated object without a picture', async () => {
		const { props } = bound('mapObject', <MapObjectDefinition>{
			id: 'o3',
			name: 'Ghost',
			src: '',
			type: 'animated',
			collisionBox: null,
			animationConfig: { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 }
		});
		const root = project.mount(MapObjectEditor, props);
		await settle();
		expect(text(root)).not.toContain('Map object preview');
		expect(() => button(root, 'Add collision')).toThrow();
	});

	it.each([
		['without a type', { type: undefined }, 'static', undefined],
		[
			'animated without frames',
			{ type: 'animated' },
			'animated',
			{ frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 }
		]
	])('gives an object %s its type and frames', async (_name, changes, type, frames) => {
		const { state, props } = bound('mapObject', (<MapObjectDefinition>{
			id: 'o4',
			name: 'Odd',
			src: 'odd.png',
			collisionBox: null,
			...changes
		}) as MapObjectDefinition);
		project.mount(MapObjectEditor, props);
		await settle();
		expect(state.record.type).toBe(type);
		expect(state.record.animationConfig).toEqual(frames);
	});

	it('switches to static and back keeping the frames; the fields write into the record at once', async () => {
		const { state, props } = bound('mapObject', <MapObjectDefinition>{
			id: 'o5',
			name: 'Lamp',
			src: 'lamp.png',
			type: 'static',
			collisionBox: null
		});
		const root = project.mount(MapObjectEditor, props);
		await settle();
		root.querySelector<HTMLInputElement>('input[aria-label="Animated"]')!.click();
		flushSync();
		const width = root.querySelector<HTMLInputElement>('.qm-fields-card input')!;
		typeInto(width, '24');
		expect(state.record.animationConfig?.frameWidth).toBe(24);
		typeInto(width, '');
		expect(state.record.animationConfig?.frameWidth).toBeUndefined();
		root.querySelector<HTMLInputElement>('input[aria-label="Static"]')!.click();
		flushSync();
		expect(state.record.type).toBe('static');
		expect(state.record.animationConfig).toMatchObject({ frameHeight: 16 });
		typeInto(root.querySelector<HTMLInputElement>('input[placeholder="Name..."]')!, 'Street lamp');
		expect(state.record.name).toBe('Street lamp');
	});
});

describe('AnimationEditor', () => {
	const walk = (changes: Partial<AnimationAsset> = {}): AnimationAsset => ({
		id: 'a1',
		name: 'walk',
		url: 'walk.png',
		frameWidth: 16,
		frameHeight: 32,
		frameRate: 4,
		margin: 0,
		spacing: 0,
		...changes
	});
	const preview = (root: ParentNode) => root.querySelector<HTMLElement>('[data-testid="strip-preview"]');

	it('shows no preview box without a strip, only the upload field', async () => {
		const root = project.mount(AnimationEditor, bound('animation', walk({ url: '' })).props);
		await settle();
		expect(root.querySelector('[data-testid="animation-preview"]')).toBeNull();
		expect(root.querySelector('[data-testid="file-drop-zone"]')?.getAttribute('aria-label')).toBe(
			'Drop or paste animation strip'
		);
	});

	it('previews with 16 px frames while the frame width is unset', async () => {
		const { state, props } = bound('animation', walk());
		const root = project.mount(AnimationEditor, props);
		await settle();
		expect(preview(root)?.style.aspectRatio).toBe('16 / 32');
		typeInto(root.querySelector<HTMLInputElement>('input[placeholder="16"]')!, '');
		expect(state.record.frameWidth).toBeUndefined();
		expect(preview(root)?.style.aspectRatio).toBe('16 / 32');
		typeInto(root.querySelector<HTMLInputElement>('input[placeholder="16"]')!, '8');
		expect(preview(root)?.style.aspectRatio).toBe('8 / 32');
	});

	it('deletes only after the confirmation "Delete <name>"', async () => {
		const onDelete = vi.fn();
		const root = project.mount(AnimationEditor, bound('animation', walk(), { onDelete }).props);
		await settle();
		await click(button(root, 'Delete animation'));
		const confirm = root.querySelector<HTMLDialogElement>('dialog[aria-label="Delete walk"]')!;
		expect(confirm.open).toBe(true);
		expect(onDelete).not.toHaveBeenCalled();
		await click(button(confirm, 'Delete'));
		expect(onDelete).toHaveBeenCalledTimes(1);
		const without = project.mount(AnimationEditor, bound('animation', walk()).props);
		await settle();
		expect(() => button(without, 'Delete animation')).toThrow();
	});
});

describe('AudioEditor and TilesetEditor', () => {
	it('replaces the audio file in the record and reports the new reference', async () => {
		const onUpload = vi.fn();
		const { state, props } = bound('audio', { id: 's1', name: 'Rain', key: '' } as AudioAsset, {
			audioUrl: null,
			onUpload
		});
		const root = project.mount(AudioEditor, props);
		await dropFile(root, 'storm.wav', 'audio/wav');
		expect(state.record.key).toMatch(/^asset-[0-9a-z]+-storm\.wav$/);
		expect(onUpload).toHaveBeenCalledWith(state.record.key);
	});

	it('shows the tile size fixed and gives a tileset without metadata an empty one', async () => {
		const { state, props } = bound('tileset', <TilesetAsset>{
			id: 't1',
			name: 'Forest',
			tileSize: 16,
			src: 'f.png'
		});
		const root = project.mount(TilesetEditor, props);
		await settle();
		expect(root.querySelector<HTMLInputElement>('input[type="number"]')!.disabled).toBe(true);
		expect(state.record.metadata).toEqual({});
		expect(root.querySelector('img[alt="Tileset"]')).not.toBeNull();
	});
});

describe('EditorModal', () => {
	function modal() {
		const onclose = vi.fn();
		const root = project.mount(EditorModal, {
			title: 'Portrait',
			onclose,
			children: createRawSnippet(() => ({ render: () => '<input aria-label="Inside" />' }))
		});
		const editor = project.exportsOf<{ open(): void; close(): void }>(root);
		return { root, onclose, editor, dialog: root.querySelector('dialog')! };
	}

	it.each([
		['its button', (dialog: HTMLDialogElement) => button(dialog, 'Done').click()],
		['the backdrop', (dialog: HTMLDialogElement) => button(dialog, 'Close dialog').click()]
	])('calls onclose once when closed by %s, and shows its content only while open', async (_name, close) => {
		const { onclose, editor, dialog } = modal();
		await settle();
		expect(dialog.querySelector('[aria-label="Inside"]')).toBeNull();
		editor.open();
		await settle();
		expect(dialog.open).toBe(true);
		expect(dialog.querySelector('h3')?.textContent).toBe('Portrait');
		expect(dialog.querySelector('[aria-label="Inside"]')).not.toBeNull();
		close(dialog);
		await settle();
		expect(dialog.open).toBe(false);
		expect(onclose).toHaveBeenCalledTimes(1);
		// A second closing call on a closed modal reports nothing.
		editor.close();
		await settle();
		expect(onclose).toHaveBeenCalledTimes(1);
	});
});

describe('EditableItemList', () => {
	const addAction = createRawSnippet(() => ({
		render: () => '<button type="button">+ Add portrait</button>'
	}));

	it('shows its empty message and still the add action', async () => {
		const root = project.mount(EditableItemList, { items: [], addAction });
		await settle();
		expect(text(root)).toContain('No items added.');
		expect(button(root, '+ Add portrait')).toBeTruthy();
	});

	it('removes an item only after its confirmation', async () => {
		const onremove = vi.fn();
		const items = [
			{ id: 'a', name: 'Happy' },
			{ id: 'b', name: 'Sad' }
		];
		const root = project.mount(EditableItemList, { items, onremove, addAction });
		await settle();
		expect([...root.querySelectorAll('li > .truncate')].map((row) => row.textContent?.trim())).toEqual([
			'Happy',
			'Sad'
		]);
		await click(button(root, 'Delete Sad'));
		const confirm = root.querySelector<HTMLDialogElement>('dialog[aria-label="Delete Sad"]')!;
		expect(confirm.open).toBe(true);
		await click(button(confirm, 'Delete'));
		expect(onremove).toHaveBeenCalledWith('b');
	});
});

describe('AnimationSelectField', () => {
	it('chooses an animation and, cleared, leaves the id absent rather than null', async () => {
		project.restore();
		project = setUpTestProject({
			animations: [
				{
					id: 'w',
					name: 'Walk',
					url: 'w.png',
					frameWidth: 16,
					frameHeight: 16,
					frameRate: 4,
					margin: 0,
					spacing: 0
				},
				{
					id: 'h',
					name: 'Secret',
					url: 'h.png',
					frameWidth: 16,
					frameHeight: 16,
					frameRate: 4,
					margin: 0,
					spacing: 0,
					hidden: true
				}
			]
		});
		const holder = $state<{ portrait: { id: string; animationId?: string } }>({ portrait: { id: 'p' } });
		const root = project.mount(AnimationSelectField, {
			label: 'Talking animation',
			clearable: true,
			get animationId() {
				return holder.portrait.animationId;
			},
			set animationId(value: string | undefined) {
				holder.portrait.animationId = value;
			}
		});
		await settle();
		const select = root.querySelector('select')!;
		expect([...select.options].map((option) => option.textContent)).toEqual(['No animation', 'Walk']);
		select.value = 'w';
		select.dispatchEvent(new Event('change', { bubbles: true }));
		flushSync();
		expect(holder.portrait.animationId).toBe('w');
		await click(button(root, 'Clear selection'));
		expect(holder.portrait.animationId).toBeUndefined();
		expect(JSON.stringify(holder.portrait)).toBe('{"id":"p"}');
	});
});

describe('a close event after the modal left the page', () => {
	it.each([
		[
			'an editor modal',
			async (onclose: () => void) => {
				const root = project.mount(EditorModal, { title: 'Late', onclose });
				await settle();
				project.exportsOf<{ open(): void }>(root).open();
				return root;
			}
		],
		[
			'a create dialog',
			async (onclose: () => void) => project.mount(CreateImageDialog, { open: true, onclose })
		]
	])(
		'is taken quietly by %s (the browser sends it after the closing, when the modal may be gone)',
		async (_name, show) => {
			const root = await show(vi.fn());
			await settle();
			const dialog = root.querySelector('dialog')!;
			expect(dialog.open).toBe(true);
			const errors: unknown[] = [];
			const onError = (event: ErrorEvent) => errors.push(event.error ?? event.message);
			window.addEventListener('error', onError);
			dialog.removeAttribute('open');
			project.unmountAll();
			dialog.dispatchEvent(new Event('close'));
			window.removeEventListener('error', onError);
			expect(errors).toEqual([]);
		}
	);
});
