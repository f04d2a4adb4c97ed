import { flushSync } from 'svelte';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createChoiceLayout, createDialogueLayout, type Story } from '$model';
import { storyRevision } from '$model/stores/story-store';
import { button, click, settle, setUpTestProject, type TestProject } from '../testing/create-harness';
import { listStoryAssets, type AssetEntry } from '../registry';
import AssetDetailPage from './AssetDetailPage.svelte';
import { installDetailEditors } from './detail-editor-set';

// Some editors reach the game's app mode, which reads the public settings.
vi.mock('$env/dynamic/public', () => ({ env: {} }));

let project: TestProject;
beforeAll(() => installDetailEditors());
afterEach(() => project.restore());

const story = () =>
	({
		images: [
			{
				id: 'img-1',
				name: 'Dragon',
				url: 'dragon.png',
				metadata: { packName: 'Beasts', author: 'Ann', license: 'CC0' }
			},
			{ id: 'img-2', name: 'Tree', url: 'tree.png', metadata: { author: 'Bo' } }
		],
		gameUI: {
			dialogLayouts: [createDialogueLayout('dl-1', 'Main'), createDialogueLayout('dl-2', 'Second')],
			defaultDialogLayoutId: 'dl-1',
			choiceLayouts: [createChoiceLayout('cl-1', 'Choices')],
			defaultChoiceLayoutId: 'cl-2'
		},
		maps: [
			{
				id: 'map-1',
				initialActions: [{ id: 'a1', type: 'showImage', imageId: 'img-1' }],
				mapObjects: [{ id: 'p1', objectId: 'img-1' }]
			}
		]
	}) as unknown as Partial<Story>;

function open(category: AssetEntry['category'], id: string, onback = () => {}) {
	const entry = listStoryAssets(project.story()).find((e) => e.category === category && e.id === id)!;
	return project.mount(AssetDetailPage, { asset: entry, onback });
}

const text = (root: ParentNode) => root.textContent?.replace(/\s+/g, ' ').trim() ?? '';

describe('AssetDetailPage', () => {
	it.each([
		['Image', 'img-1'],
		['Dialogue layout', 'dl-2'],
		['Choices layout', 'cl-1'],
		['Player', 'player']
	] as const)('opening the %s %s leaves the story unchanged', async (category, id) => {
		project = setUpTestProject(story());
		const before = storyRevision();
		const json = JSON.stringify(project.story());
		open(category, id);
		await settle();
		expect(storyRevision()).toBe(before);
		expect(JSON.stringify(project.story())).toBe(json);
	});

	it('writes an edit into the story at once', async () => {
		project = setUpTestProject(story());
		const root = open('Image', 'img-1');
		await settle();
		const name = root.querySelector<HTMLInputElement>('[data-testid="image-editor"] input')!;
		name.value = 'Red dragon';
		name.dispatchEvent(new Event('input', { bubbles: true }));
		await settle();
		expect(project.story().images?.[0].name).toBe('Red dragon');
		expect(text(root)).toContain('Edit image');
	});

	it('shows where an imported asset came from, and no card without a pack name', async () => {
		project = setUpTestProject(story());
		const first = open('Image', 'img-1');
		await settle();
		expect(text(first.querySelector('[data-testid="asset-pack-info"]')!)).toBe(
			'From asset pack: Beasts Author: Ann License: CC0'
		);
		const second = open('Image', 'img-2');
		await settle();
		expect(second.querySelector('[data-testid="asset-pack-info"]')).toBeNull();
	});

	it.each([
		['Dialogue layout', 'dl-2', 'dl-1', 'Default layout', 'defaultDialogLayoutId'],
		['Choices layout', 'cl-1', null, 'Default', 'defaultChoiceLayoutId']
	] as const)('"Set as default" on the %s %s shows the badge', async (category, id, _, badge, field) => {
		project = setUpTestProject(story());
		const root = open(category, id);
		await settle();
		expect(root.querySelector('[data-testid="default-layout-badge"]')).toBeNull();
		await click(button(root, 'Set as default'));
		expect(root.querySelector('[data-testid="default-layout-badge"]')?.textContent?.trim()).toBe(badge);
		expect(() => button(root, 'Set as default')).toThrow();
		expect((project.story().gameUI as unknown as Record<string, unknown>)[field]).toBe(id);
	});

	it('asks with the number of uses before deleting, then deletes and goes back', async () => {
		project = setUpTestProject(story());
		let back = 0;
		const root = open('Image', 'img-1', () => back++);
		await settle();
		await click(button(root, 'Delete image'));
		const dialog = root.querySelector('dialog[aria-label="Delete Dragon"]')!;
		expect(text(dialog)).toContain('Actions and map placements use this asset 2 times');
		await click(button(dialog, 'Delete'));
		flushSync();
		expect(project.story().images?.map((image) => image.id)).toEqual(['img-2']);
		expect(back).toBe(1);
	});

	it('names the asset in the delete confirmation as it is called now, after a rename on the page', async () => {
		project = setUpTestProject(story());
		const root = open('Image', 'img-1');
		await settle();
		const name = root.querySelector<HTMLInputElement>('[data-testid="image-editor"] input')!;
		name.value = 'Red dragon';
		name.dispatchEvent(new Event('input', { bubbles: true }));
		await settle();
		await click(button(root, 'Delete image'));
		expect(root.querySelector('dialog[aria-label="Delete Red dragon"]')).not.toBeNull();
		expect(root.querySelector('dialog[aria-label="Delete Dragon"]')).toBeNull();
	});

	it('cancelling the delete keeps the asset', async () => {
		project = setUpTestProject(story());
		const root = open('Image', 'img-2');
		await settle();
		await click(button(root, 'Delete image'));
		const dialog = root.querySelector('dialog[aria-label="Delete Tree"]')!;
		expect(text(dialog)).toContain('This action cannot be undone.');
		expect(text(dialog)).not.toContain('use this asset');
		await click(button(dialog, 'Cancel'));
		expect(project.story().images).toHaveLength(2);
	});

	it('gives the player no delete button', async () => {
		project = setUpTestProject(story());
		const root = open('Player', 'player');
		await settle();
		expect(text(root)).toContain('Edit player');
		expect([...root.querySelectorAll('button')].some((b) => /Delete/.test(b.textContent ?? ''))).toBe(false);
	});
});
