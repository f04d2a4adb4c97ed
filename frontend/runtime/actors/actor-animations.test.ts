import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fallbackAnimationSet } from '$model/story';
import { normalizeAnimationSet, setActorAnimations, type AnimatedSprite } from './actor-animations';

/** A sprite over a fake animation manager: each animation has frames "<key>:0", "<key>:1". */
function fakeSprite(animationKeys: string[], empty: string[] = []) {
	const animations = new Map(
		[...animationKeys, ...empty].map((key) => [
			key,
			{
				key,
				frames: empty.includes(key)
					? []
					: [0, 1].map((i) => ({ textureKey: `${key}-sheet`, textureFrame: i }))
			}
		])
	);
	const state = {
		texture: '',
		frame: -1 as string | number,
		alpha: 1,
		depth: 0,
		playing: null as string | null
	};
	const sprite: AnimatedSprite = {
		scene: { anims: { exists: (key) => animations.has(key), get: (key) => animations.get(key) } },
		anims: {
			currentAnim: null,
			play(config, ignoreIfPlaying) {
				if (ignoreIfPlaying && state.playing === config.key) return;
				expect(config.repeat).toBe(-1);
				state.playing = config.key;
				this.currentAnim = animations.get(config.key)!;
				state.texture = `${config.key}-sheet`;
				state.frame = 0;
			},
			stop() {
				state.playing = null;
			},
			setCurrentFrame(frame) {
				state.texture = frame.textureKey;
				state.frame = frame.textureFrame;
			}
		},
		setTexture(key, frame) {
			state.texture = key;
			state.frame = frame ?? 0;
		},
		setAlpha: (alpha) => (state.alpha = alpha),
		setDepth: (depth) => (state.depth = depth)
	};
	return { sprite, state };
}

const still = { x: 0, y: 0 };
const left = { x: -80, y: 0 };
const down = { x: 0, y: 80 };

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

describe('normalizeAnimationSet', () => {
	it('fills missing idles with the built-in idle only for the built-in walks', () => {
		const walks = {
			up: fallbackAnimationSet.up,
			down: fallbackAnimationSet.down,
			left: fallbackAnimationSet.left,
			right: fallbackAnimationSet.right
		};
		expect(normalizeAnimationSet({ ...walks, idleUp: '', idleLeft: 'mine' })).toEqual({
			...walks,
			idleUp: 'actor-fallback-idle',
			idleDown: 'actor-fallback-idle',
			idleLeft: 'mine',
			idleRight: 'actor-fallback-idle'
		});
		expect(normalizeAnimationSet({ ...walks, up: 'hero-up', idleDown: '' })).toEqual({
			...walks,
			up: 'hero-up'
		});
		expect(normalizeAnimationSet(undefined)).toEqual({});
	});

	it.each([
		[
			'own walks: the built-in idles of a new story count as missing',
			{ ...fallbackAnimationSet, up: 'w-up', down: 'w-down', left: 'w-left', right: 'w-right' },
			{ up: 'w-up', down: 'w-down', left: 'w-left', right: 'w-right' }
		],
		[
			'one own walk: the built-in idles go, an own idle stays',
			{ ...fallbackAnimationSet, down: 'w-down', idleLeft: 'mine' },
			{
				up: 'actor-fallback-up',
				down: 'w-down',
				left: 'actor-fallback-left',
				right: 'actor-fallback-right',
				idleLeft: 'mine'
			}
		],
		[
			'built-in walks keep the built-in idles',
			{ ...fallbackAnimationSet, idleUp: 'mine' },
			{ ...fallbackAnimationSet, idleUp: 'mine' }
		]
	])('%s', (_name, set, normalized) => {
		expect(normalizeAnimationSet(set)).toEqual(normalized);
	});
});

describe('setActorAnimations', () => {
	it('a down-only set starts on its first frame, loops it walking down, and only turns walking sideways', () => {
		const { sprite, state } = fakeSprite(['hero-down']);
		const { updateBody } = setActorAnimations(sprite, { down: 'hero-down' });
		expect([state.texture, state.frame, state.playing]).toEqual(['hero-down-sheet', 0, null]);
		updateBody({ depth: 12, velocity: down });
		expect([state.playing, state.depth]).toEqual(['hero-down', 12]);
		state.frame = 1; // the strip runs on
		updateBody({ depth: 12, velocity: left });
		expect([state.playing, state.frame]).toEqual(['hero-down', 1]); // no left walk: the strip keeps running
		updateBody({ depth: 12, velocity: still });
		expect([state.playing, state.texture, state.frame]).toEqual([null, 'hero-down-sheet', 0]);
		expect(state.alpha).toBe(1);
	});

	it('turns even without a walk animation that way, so standing shows the idle of the new facing', () => {
		const { sprite, state } = fakeSprite(['hero-down', 'hero-idle-left', 'hero-idle-down']);
		const { updateBody } = setActorAnimations(sprite, {
			down: 'hero-down',
			idleLeft: 'hero-idle-left',
			idleDown: 'hero-idle-down'
		});
		expect(state.playing).toBe('hero-idle-down');
		updateBody({ depth: 0, velocity: { x: -50, y: 50 } }); // |vx| >= |vy| faces sideways
		updateBody({ depth: 0, velocity: still });
		expect(state.playing).toBe('hero-idle-left');
	});

	it.each([
		['only built-in animations', { ...fallbackAnimationSet }, 0.7],
		[
			'built-in walks without idles (idles filled in)',
			{
				up: 'actor-fallback-up',
				down: 'actor-fallback-down',
				left: 'actor-fallback-left',
				right: 'actor-fallback-right'
			},
			0.7
		],
		['one animation of its own', { ...fallbackAnimationSet, idleUp: 'hero-idle' }, 1]
	])('is drawn at the right opacity with %s', (_name, set, alpha) => {
		const { sprite, state } = fakeSprite([...Object.values(fallbackAnimationSet), 'hero-idle']);
		setActorAnimations(sprite, set);
		expect(state.alpha).toBe(alpha);
	});

	it('custom walks without idles stand on the first frame of the walk they last played', () => {
		const { sprite, state } = fakeSprite(['w-up', 'w-down', 'w-left', 'w-right']);
		const { updateBody } = setActorAnimations(sprite, {
			up: 'w-up',
			down: 'w-down',
			left: 'w-left',
			right: 'w-right'
		});
		updateBody({ depth: 0, velocity: { x: 0, y: -30 } });
		expect(state.playing).toBe('w-up');
		state.frame = 1;
		updateBody({ depth: 0, velocity: still });
		expect([state.playing, state.texture, state.frame]).toEqual([null, 'w-up-sheet', 0]);
	});

	it('own walks with the built-in idles stand on their own first frame, not the built-in figure', () => {
		const { sprite, state } = fakeSprite([...Object.values(fallbackAnimationSet), 'w-down', 'w-left']);
		const { updateBody } = setActorAnimations(sprite, {
			...fallbackAnimationSet,
			down: 'w-down',
			left: 'w-left'
		});
		expect([state.texture, state.frame, state.playing]).toEqual(['w-down-sheet', 0, null]);
		updateBody({ depth: 0, velocity: left });
		state.frame = 1;
		updateBody({ depth: 0, velocity: still });
		expect([state.playing, state.texture, state.frame]).toEqual([null, 'w-left-sheet', 0]);
		expect(state.alpha).toBe(1);
	});

	it('skips animations without frames and warns when no initial frame exists', () => {
		const { sprite, state } = fakeSprite(['idle-right'], ['empty-down']);
		setActorAnimations(sprite, { down: 'empty-down', idleRight: 'idle-right' });
		expect(state.playing).toBe('idle-right');
		expect(warn).not.toHaveBeenCalled();

		const bare = fakeSprite([], ['empty-down']);
		const { updateBody } = setActorAnimations(bare.sprite, { down: 'empty-down', up: 'gone' });
		expect(warn).toHaveBeenCalledWith('[setActorAnimations] No valid initial frame found.');
		expect(() => updateBody({ depth: 3, velocity: still })).not.toThrow();
		expect(bare.state.depth).toBe(3);
	});
});
