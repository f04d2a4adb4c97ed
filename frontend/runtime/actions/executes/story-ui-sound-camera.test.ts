import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearInGameImages, inGameImages, inGameImagesOverlay } from '$model';
import { installBuiltInActions } from './install';
import { panLegDurations, panRoute } from './camera';
import { StandInSound, standInScene } from './stand-ins';

let uninstall: () => void;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
	vi.useFakeTimers();
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	error = vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'log').mockImplementation(() => {});
	uninstall = installBuiltInActions();
	clearInGameImages();
	inGameImages.clear();
});

afterEach(() => {
	uninstall();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('Set variable', () => {
	const variables = [
		{ id: 'target', defaultValue: 'before' },
		{ id: 'source', defaultValue: 7 },
		{ id: 'empty', defaultValue: undefined }
	];
	it.each([
		['a constant', { type: 'constant', value: 3 }, 3],
		['a constant false', { type: 'constant', value: false }, false],
		['a defined variable', { type: 'variable', variableId: 'source' }, 7],
		['a variable whose value is undefined', { type: 'variable', variableId: 'empty' }, 'before'],
		['a variable that does not exist', { type: 'variable', variableId: 'nowhere' }, 'before'],
		['an unknown kind of value object', { type: 'expression', value: 1 }, 'before'],
		['a plain value', 'plain', 'plain'],
		['a missing value', undefined, 'before']
	])('with %s', async (_name, value, expected) => {
		const { play, game } = standInScene({ variables });
		const state = play({ type: 'setVariableAction', variableId: 'target', value: value as never });
		await flush();
		expect(state.ended).toBe(true);
		expect(game.variables.get('target')?.value).toEqual(expected);
	});
});

describe('Wait timer and Stop event', () => {
	it('waits the given time, 2500 ms when missing', async () => {
		const { play } = standInScene();
		const given = play({ type: 'waitTimerAction', time: 40 });
		const fallback = play({ type: 'waitTimerAction' });
		await vi.advanceTimersByTimeAsync(39);
		expect(given.ended).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(given.ended).toBe(true);
		await vi.advanceTimersByTimeAsync(2500 - 41);
		expect(fallback.ended).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(fallback.ended).toBe(true);
	});

	it('Stop event ends the list: later actions do not run', async () => {
		const { runner, game } = standInScene({ variables: [{ id: 'v', defaultValue: 0 }] });
		const done = runner.playActions([
			{ id: '1', name: 'Stop', type: 'stopEventAction' },
			{
				id: '2',
				name: 'Set',
				type: 'setVariableAction',
				variableId: 'v',
				value: { type: 'constant', value: 1 }
			}
		]);
		await vi.advanceTimersByTimeAsync(250);
		await done;
		expect(game.variables.get('v')?.value).toBe(0);
	});
});

describe('images', () => {
	const show = (props: Record<string, unknown>, id = 'pic') => ({
		type: 'showImageAction',
		id: 'show-1',
		imageId: 'asset-1',
		imageProperties: { inGameImageId: id, ...props }
	});

	it.each([
		['scale below the minimum', { scale: { x: 0, y: 3 } }, { scale: { x: 0.1, y: 3 } }],
		['opacity above 1', { opacity: 5 }, { opacity: 1 }],
		['opacity 0 and rotation 0', { opacity: 0, rotation: 0 }, { opacity: 0, rotation: 0 }],
		['negative opacity', { opacity: -1 }, { opacity: 0 }],
		['nothing but the id', {}, { position: { x: 50, y: 50 }, scale: { x: 1, y: 1 }, opacity: 1, rotation: 0 }]
	])('Show Image with %s', async (_name, props, expected) => {
		const { play } = standInScene();
		const state = play(show(props));
		await flush();
		expect(state.ended).toBe(true);
		expect(get(inGameImagesOverlay).pic).toMatchObject({ imageAssetId: 'asset-1', ...expected });
		expect(get(inGameImages)).toEqual([{ id: 'pic', imageAssetId: 'asset-1', fromActionId: 'show-1' }]);
	});

	it('Show Image again with the same id replaces the entry in place; Remove Image takes it away', async () => {
		const { play } = standInScene();
		play(show({}, 'first'));
		play(show({}, 'second'));
		play({ ...show({ opacity: 0.5 }, 'first'), imageId: 'asset-2', id: 'show-2' });
		await flush();
		expect(get(inGameImages).map((entry) => [entry.id, entry.imageAssetId])).toEqual([
			['first', 'asset-2'],
			['second', 'asset-1']
		]);
		play({ type: 'removeImageAction', inGameImageId: 'first' });
		play({ type: 'removeImageAction' });
		await flush();
		expect(Object.keys(get(inGameImagesOverlay))).toEqual(['second']);
		expect(get(inGameImages).map((entry) => entry.id)).toEqual(['second']);
		expect(warn).toHaveBeenCalledWith('No image selected to remove');
	});

	it('Show Image without an image or an in-game id warns and shows nothing', async () => {
		const { play } = standInScene();
		const state = play({ type: 'showImageAction', imageId: '', imageProperties: { inGameImageId: 'x' } });
		await flush();
		expect(state.ended).toBe(true);
		expect(warn).toHaveBeenCalledWith('Missing image config for Show Image');
		expect(get(inGameImagesOverlay)).toEqual({});
	});

	const update = (extra: Record<string, unknown>, props: Record<string, unknown> = {}) => ({
		type: 'setImagePropertiesAction',
		imageProperties: {
			inGameImageId: 'pic',
			position: { x: 10, y: 20 },
			scale: { x: 0.05, y: 2 },
			opacity: 0,
			rotation: 0,
			...props
		},
		...extra
	});

	it.each([
		['no transition', {}, 0],
		['a transition it waits for', { enableTransition: true, transitionDuration: 300 }, 300],
		[
			'a transition it does not wait for',
			{ enableTransition: true, transitionDuration: 300, waitForCompletion: false },
			0
		],
		['a negative duration', { enableTransition: true, transitionDuration: -5 }, 0]
	])('Set Image Properties with %s ends after %#', async (_name, extra, waits) => {
		const { play } = standInScene();
		play(show({}));
		await flush();
		const state = play(update(extra));
		await flush();
		if (waits > 0) {
			expect(state.ended).toBe(false);
			await vi.advanceTimersByTimeAsync(waits - 1);
			expect(state.ended).toBe(false);
			await vi.advanceTimersByTimeAsync(1);
		}
		expect(state.ended).toBe(true);
		await vi.advanceTimersByTimeAsync(100);
		// Opacity 0 and rotation 0 are applied, the scale clamped.
		expect(get(inGameImagesOverlay).pic).toMatchObject({
			position: { x: 10, y: 20 },
			scale: { x: 0.1, y: 2 },
			opacity: 0,
			rotation: 0
		});
	});

	it.each([
		['missing', undefined, 'ease-in-out'],
		['one of the four', 'ease-out', 'ease-out'],
		['style text', 'linear; position: fixed; inset: 0', 'ease-in-out'],
		['another timing function', 'steps(4)', 'ease-in-out'],
		['not a text', 7, 'ease-in-out']
	])('Set Image Properties with an easing that is %s transitions with %s', async (_, easing, used) => {
		const { play } = standInScene();
		play(show({}));
		play(
			update({
				enableTransition: true,
				transitionDuration: 200,
				waitForCompletion: false,
				...(easing === undefined ? {} : { transitionEasing: easing })
			})
		);
		await flush();
		expect(get(inGameImagesOverlay).pic.transition).toEqual({ duration: 200, easing: used });
	});

	it('Set Image Properties with a missing opacity or rotation warns and changes nothing', async () => {
		const { play } = standInScene();
		play(show({ opacity: 0.7 }));
		await flush();
		for (const missing of ['opacity', 'rotation', 'scale']) {
			const state = play(update({}, { [missing]: undefined }));
			await flush();
			expect(state.ended).toBe(true);
		}
		expect(warn).toHaveBeenCalledTimes(3);
		expect(warn).toHaveBeenCalledWith('Missing image properties config');
		expect(get(inGameImagesOverlay).pic.opacity).toBe(0.7);
	});
});

describe('Move camera', () => {
	it('an empty path, or one that stays on the camera midpoint, ends at once without panning', async () => {
		for (const path of [[], [{ x: 100, y: 100 }], undefined]) {
			const { play, camera } = standInScene();
			const state = play({ type: 'moveCameraAction', path: path as never, duration: 1000 });
			await flush();
			expect(state.ended).toBe(true);
			expect(camera.pans).toEqual([]);
		}
	});

	it.each([1000, 1001, 7])(
		'a one-point path goes out and back in two legs adding up to %i ms',
		async (duration) => {
			const { play, camera } = standInScene();
			const state = play({ type: 'moveCameraAction', path: [{ x: 130, y: 140 }], duration });
			await flush();
			expect(camera.pans).toHaveLength(1);
			camera.finishPan();
			expect(camera.pans).toHaveLength(2);
			expect(state.ended).toBe(false);
			camera.finishPan();
			await flush();
			expect(state.ended).toBe(true);
			expect(camera.pans.map(({ x, y }) => [x, y])).toEqual([
				[130, 140],
				[100, 100]
			]);
			expect(camera.pans.every((pan) => pan.ease === 'Linear' && pan.force)).toBe(true);
			expect(camera.pans[0].duration + camera.pans[1].duration).toBe(duration);
		}
	);

	it('legs share the duration by length; the last takes the remainder', () => {
		const route = panRoute({ x: 0, y: 0 }, [
			{ x: 3, y: 4 },
			{ x: 3, y: 0 }
		]);
		expect(route).toEqual([
			{ x: 0, y: 0 },
			{ x: 3, y: 4 },
			{ x: 3, y: 0 },
			{ x: 3, y: 4 },
			{ x: 0, y: 0 }
		]);
		// Lengths 5, 4, 4, 5 of 18.
		const legs = panLegDurations(route, 1000);
		expect(legs).toEqual([278, 222, 222, 278]);
		expect(panLegDurations(route, 1001).reduce((a, b) => a + b)).toBe(1001);
	});
});

describe('Shake camera and Fade transition', () => {
	it('shake ends at once with the intensity scaled for the engine', async () => {
		const { play, camera } = standInScene();
		const state = play({ type: 'shakeCameraAction', intensity: 5, duration: 800 });
		play({ type: 'shakeCameraAction' });
		await flush();
		expect(state.ended).toBe(true);
		expect(camera.shakes).toEqual([
			{ duration: 800, intensity: 0.001 },
			{ duration: 500, intensity: 0.001 }
		]);
	});

	it('fades every active scene but the interface scene, and ends after the duration', async () => {
		const { play, camera, scenes } = standInScene();
		const ui = {
			sys: { settings: { key: 'UIScene' } },
			cameras: { main: { fadeIn: vi.fn(), fadeOut: vi.fn() } }
		};
		const other = standInScene({ key: 'forest' });
		scenes.push(ui, other.scene);
		const state = play({ type: 'fadeTransitionAction', fade: 'in', fadeDuration: 600 });
		await flush();
		expect(camera.fades).toEqual(['in 600']);
		expect(other.camera.fades).toEqual(['in 600']);
		expect(ui.cameras.main.fadeIn).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(599);
		expect(state.ended).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(state.ended).toBe(true);

		play({ type: 'fadeTransitionAction', fade: 'out' });
		await flush();
		expect(camera.fades).toEqual(['in 600', 'out 1000']);
	});

	it('an unknown fade logs an error and ends at once', async () => {
		const { play, camera } = standInScene();
		const state = play({ type: 'fadeTransitionAction', fade: 'sideways', fadeDuration: 600 });
		await flush();
		expect(state.ended).toBe(true);
		expect(error).toHaveBeenCalledWith('Unknown fade type');
		expect(camera.fades).toEqual([]);
	});
});

describe('Play sound', () => {
	it('waits for the sound to complete, or ends at once when not asked to wait', async () => {
		const { play, sound } = standInScene({ audio: ['ding'] });
		const waiting = play({ type: 'playSoundAction', audioId: 'ding' });
		await flush();
		const ding = sound.get('ding')!;
		expect(ding.plays).toBe(1);
		expect(waiting.ended).toBe(false);
		ding.emit('complete');
		await flush();
		expect(waiting.ended).toBe(true);
		// The stop listener went with the complete one.
		expect(ding.listeners('stop')).toBe(0);

		const quick = play({ type: 'playSoundAction', audioId: 'ding', waitForCompletion: false });
		await flush();
		expect(quick.ended).toBe(true);
		expect(ding.plays).toBe(2);
		expect(sound.sounds).toHaveLength(1);
	});

	it('a stopped sound ends the action too', async () => {
		const { play, sound } = standInScene({ audio: ['ding'] });
		const state = play({ type: 'playSoundAction', audioId: 'ding' });
		await flush();
		sound.get('ding')!.emit('stop');
		await flush();
		expect(state.ended).toBe(true);
	});

	it('on the looping background music plays a fresh instance, ends with it and leaves the music alone', async () => {
		const { play, sound, game } = standInScene({ audio: ['theme'] });
		const music = new StandInSound('theme', true);
		sound.sounds.push(music);
		game.musicManager.activeBgMusic = music;
		const state = play({ type: 'playSoundAction', audioId: 'theme' });
		await flush();
		expect(music.plays).toBe(0);
		const effect = sound.sounds[1];
		expect(effect.plays).toBe(1);
		effect.emit('complete');
		await flush();
		expect(state.ended).toBe(true);
		expect(effect.destroyed).toBe(true);
		expect(music.destroyed).toBe(false);
	});

	it('without an audio id or a loaded sound it ends at once', async () => {
		const { play, sound } = standInScene();
		const none = play({ type: 'playSoundAction', audioId: '' });
		const missing = play({ type: 'playSoundAction', audioId: 'never-loaded' });
		await flush();
		expect(none.ended && missing.ended).toBe(true);
		expect(sound.sounds).toEqual([]);
	});
});
