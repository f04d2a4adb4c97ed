import { describe, expect, it } from 'vitest';
import { highlightedCategory } from './project-nav';
import {
	decodeFolderParam,
	mapRedirectTarget,
	mapToShow,
	rawFolderParam,
	workspaceRoute
} from './workspace-route';

const folder = 'qm_0a1b2c3d_my game';
const base = '/editor/qm_0a1b2c3d_my%20game';

describe('workspace route', () => {
	it.each([
		[base, ['projectRoot']],
		[`${base}/`, ['projectRoot']],
		[`${base}/maps`, ['maps']],
		[`${base}/maps/m1/a1`, ['maps']],
		[`${base}/play`, []],
		[`${base}/settings`, ['settings', 'projectPage']],
		[`${base}/plugins`, ['plugins', 'projectPage']],
		[`${base}/project-assets`, ['assets', 'projectPage']],
		[`${base}/project-assets/images/x`, ['assets', 'projectPage']],
		[`${base}/project-assets/variables`, ['variables', 'projectPage']]
	])('%s', (path, expected) => {
		const route = workspaceRoute(folder, path);
		const flags = {
			projectRoot: route.isProjectRoot,
			maps: route.isMaps,
			settings: route.isSettings,
			plugins: route.isPlugins,
			assets: route.isAssets,
			variables: route.isVariables,
			projectPage: route.isProjectPage
		};
		expect(Object.keys(flags).filter((key) => flags[key as keyof typeof flags])).toEqual(expected);
		expect(route.mapsRoute).toBe(`${base}/maps`);
	});

	it('reports a malformed folder parameter instead of throwing', () => {
		expect(rawFolderParam('/editor/qm_1_%E0%A4%A/maps')).toBe('qm_1_%E0%A4%A');
		expect(decodeFolderParam('qm_1_%E0%A4%A')).toBeNull();
		expect(decodeFolderParam('qm_1_a%20b')).toBe('qm_1_a b');
	});
});

describe('map redirect', () => {
	const story = {
		maps: [{ id: 'first' }, { id: 'second' }, { id: 'start' }],
		player: { startingMap: 'start' }
	};
	const route = workspaceRoute(folder, `${base}/maps`);

	it.each([
		['the remembered map while it exists', story, 'second', 'second'],
		['the starting map when the remembered one is gone', story, 'deleted', 'start'],
		['the first map without a starting map', { maps: story.maps }, null, 'first'],
		['nothing without maps', { maps: [] }, null, null]
	])('opens %s', (_case, source, remembered, expected) => {
		expect(mapToShow(source, remembered)).toBe(expected);
	});

	it('replaces only the project root and the bare maps route, keeping the query', () => {
		expect(mapRedirectTarget(route, `${base}/maps/`, '?openStarterAssets=true', 'a b')).toBe(
			`${base}/maps/a%20b?openStarterAssets=true`
		);
		const root = workspaceRoute(folder, base);
		expect(mapRedirectTarget(root, base, '', 'start')).toBe(`${base}/maps/start`);
		expect(mapRedirectTarget(route, `${base}/maps/other`, '', 'start')).toBeNull();
		expect(mapRedirectTarget(route, `${base}/maps`, '', null)).toBeNull();
	});

	it('highlights the category the assets path names, else the chosen one', () => {
		expect(highlightedCategory(`${base}/project-assets/map-objects/x`, 'Image')).toBe('Map object');
		expect(highlightedCategory(`${base}/project-assets/nonsense`, 'Image')).toBe('Image');
		expect(highlightedCategory(`${base}/project-assets`, null)).toBeNull();
	});
});
