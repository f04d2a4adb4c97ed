import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import AutotileFields, { type AutotileFieldValues } from './AutotileFields.svelte';
import CreateAutotileDialog from './CreateAutotileDialog.svelte';

vi.mock('$env/dynamic/public', () => ({ env: {} }));
vi.mock('$runtime/start-game', () => ({ restartGame: vi.fn() }));
const { openExternal } = vi.hoisted(() => ({ openExternal: vi.fn() }));
vi.mock('$shell/workspace/workspace-state', () => ({ openExternal }));

let app: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
	vi.unstubAllEnvs();
	vi.restoreAllMocks();
});

function showFields(tileSizeEditable: boolean) {
	const terrain: AutotileFieldValues = $state({ name: 'Grass', tileSize: 16, terrainMode: 'wang' });
	const onTerrainUpdate = vi.fn();
	const target = document.body.appendChild(document.createElement('div'));
	app = mount(AutotileFields, {
		target,
		props: {
			get terrain() {
				return terrain;
			},
			set terrain(value) {
				Object.assign(terrain, value);
			},
			tileSizeEditable,
			onTerrainUpdate
		}
	});
	flushSync();
	return { terrain, onTerrainUpdate };
}

const field = (selector: string) => document.querySelector<HTMLInputElement>(selector)!;
const modeButton = (mode: string) =>
	document.querySelector<HTMLButtonElement>(`button[data-mode="${mode}"]`)!;

function type(input: HTMLInputElement, value: string, change: boolean) {
	input.value = value;
	input.dispatchEvent(new Event('input', { bubbles: true }));
	if (change) input.dispatchEvent(new Event('change', { bubbles: true }));
	flushSync();
}

describe('AutotileFields', () => {
	it('writes the name on change, not while typing', () => {
		const { terrain } = showFields(false);
		type(field('input[placeholder="Name..."]'), 'Gra', false);
		expect(terrain.name).toBe('Grass');
		type(field('input[placeholder="Name..."]'), 'Gravel', true);
		expect(terrain.name).toBe('Gravel');
	});

	it.each([
		['24', 24],
		['', null],
		['0', 0]
	])('an editable tile size of "%s" is written as %s and asks for a new sheet', (text, stored) => {
		const { terrain, onTerrainUpdate } = showFields(true);
		type(field('input[type="number"]'), text, true);
		expect(terrain.tileSize).toBe(stored);
		expect(onTerrainUpdate).toHaveBeenCalledTimes(1);
	});

	it('locks the tile size unless it is editable', () => {
		showFields(false);
		const size = field('input[type="number"]');
		expect([size.disabled, size.min, size.step, size.placeholder]).toEqual([true, '1', '1', '16']);
	});

	it('choosing a format sets it, lets go of the focus and asks for a new sheet; the chosen one is disabled', () => {
		const { terrain, onTerrainUpdate } = showFields(false);
		const names = [...document.querySelectorAll('button[data-mode]')].map((button) => [
			button.textContent?.trim(),
			button.querySelector('img')?.getAttribute('alt')
		]);
		expect(names).toEqual([
			['Wang', 'Terrain mode option'],
			['RPG Maker', 'Terrain mode option']
		]);
		const rpgmaker = modeButton('rpgmaker');
		rpgmaker.focus();
		rpgmaker.click();
		flushSync();
		expect(terrain.terrainMode).toBe('rpgmaker');
		expect(document.activeElement).toBe(document.body);
		expect(onTerrainUpdate).toHaveBeenCalledTimes(1);
		expect([modeButton('rpgmaker').disabled, modeButton('wang').disabled]).toEqual([true, false]);
	});
});

describe('help links', () => {
	it('point at the autotile page of the help address, opened outside the editor', () => {
		vi.stubEnv('VITE_HELP_URL', 'https://help.example/');
		const target = document.body.appendChild(document.createElement('div'));
		app = mount(CreateAutotileDialog, { target, props: { open: true, onclose() {}, oncreated() {} } });
		flushSync();
		const links = [...document.querySelectorAll<HTMLAnchorElement>('a')];
		expect(links.map((link) => [link.textContent, link.getAttribute('href')])).toEqual([
			['Learn more about autotiles', 'https://help.example/map-editor/autotile'],
			['autotiles work', 'https://help.example/map-editor/autotile']
		]);
		expect(links[1].parentElement?.textContent?.replace(/\s+/g, ' ').trim()).toBe(
			'Learn more about how autotiles work'
		);
		links[1].click();
		expect(openExternal).toHaveBeenCalledWith('https://help.example/map-editor/autotile');
	});

	it('are left out when the build has no help address', () => {
		vi.stubEnv('VITE_HELP_URL', '');
		const target = document.body.appendChild(document.createElement('div'));
		app = mount(CreateAutotileDialog, { target, props: { open: true, onclose() {}, oncreated() {} } });
		flushSync();
		expect(document.querySelectorAll('a')).toHaveLength(0);
	});
});
