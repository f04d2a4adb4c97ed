import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioAsset, DialogueSoundProfile } from '$model';
import { createDialogueSoundProfile } from '$runtime/dialogue/typing-sounds';
import { DialogueSoundPreview, type PreviewAudioContext, type SoundPreviewDeps } from './sound-preview';

/** A fake audio context: decoded buffers are the file's text; it records what starts and stops. */
function fakeAudio() {
	const started: { buffer: unknown; rate: number; gain: number; stopped: boolean }[] = [];
	let created = 0;
	let closed = false;
	const context: PreviewAudioContext = {
		state: 'suspended',
		destination: {},
		resume: async () => {
			context.state = 'running';
		},
		close: async () => {
			closed = true;
		},
		decodeAudioData: async (bytes) => new TextDecoder().decode(bytes),
		createGain: () => ({ gain: { value: 1 }, connect: () => {}, disconnect: () => {} }),
		createBufferSource() {
			const record = { buffer: null as unknown, rate: 1, gain: 1, stopped: false };
			const source = {
				buffer: null as unknown,
				playbackRate: { value: 1 },
				onended: null as (() => void) | null,
				connect: (gain: { gain: { value: number } }) => {
					record.gain = gain.gain.value;
				},
				disconnect: () => {},
				start: () => {
					record.buffer = source.buffer;
					record.rate = source.playbackRate.value;
					started.push(record);
				},
				stop: () => {
					record.stopped = true;
				}
			};
			return source as never;
		}
	};
	return {
		context,
		started,
		get created() {
			return created;
		},
		get closed() {
			return closed;
		},
		createContext: () => {
			created++;
			return context;
		}
	};
}

const catalogue: AudioAsset[] = [
	{ id: 'a1', name: 'Blip', key: 'blip.wav' },
	{ id: 'a2', name: 'Gone', key: 'gone.wav' },
	{ id: 'a3', name: 'No file', key: '' }
];

function profile(change: Partial<DialogueSoundProfile> = {}): DialogueSoundProfile {
	return { ...createDialogueSoundProfile('p1', 'Soft', 'soft'), audioIds: ['a1'], ...change };
}

let audio: ReturnType<typeof fakeAudio>;
let pending: { url: string; resolve: () => void }[];
let hold: boolean;
let states: { playing: boolean; loading: boolean }[];

function preview(): DialogueSoundPreview {
	const deps: SoundPreviewDeps = {
		createContext: audio.createContext,
		resolveUrl: async (reference) => `asset://p/${reference}`,
		fetchBytes: (url) => {
			if (url.endsWith('gone.wav')) return Promise.reject(new Error('404'));
			const bytes = new TextEncoder().encode(url).buffer as ArrayBuffer;
			if (!hold) return Promise.resolve(bytes);
			return new Promise((resolve) => pending.push({ url, resolve: () => resolve(bytes) }));
		}
	};
	return new DialogueSoundPreview(deps, (state) => states.push(state));
}

/** Lets the loads settle, then types the whole line. */
async function typeOut(line: string) {
	await vi.advanceTimersByTimeAsync(0);
	await vi.advanceTimersByTimeAsync(24 * ([...line].length + 2));
}

beforeEach(() => {
	vi.useFakeTimers();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	audio = fakeAudio();
	pending = [];
	hold = false;
	states = [];
});

afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('the typing-sound preview', () => {
	it.each([
		// Sounding: H i t h e r e y o u = 10; every third from the first: H, h, r, u.
		{
			what: 'interval 3 sounds every third sounding character',
			change: { characterInterval: 3 },
			line: 'Hi, there! you',
			plays: 4
		},
		{
			what: 'interval 1 skips spaces and the default silent characters',
			change: {},
			line: 'a, b. c',
			plays: 3
		},
		{ what: 'with skipping off a space sounds', change: { skipSilentSpaces: false }, line: 'a b', plays: 3 },
		{
			what: 'an emptied silent-characters field lets punctuation sound',
			change: { silentCharacters: '' },
			line: 'a,!',
			plays: 3
		}
	])('$what', async ({ change, line, plays }) => {
		const run = preview();
		const started = run.toggle(profile(change), catalogue, line);
		expect(run.loading).toBe(true);
		await started;
		expect(audio.context.state).toBe('running');
		expect(run.playing).toBe(true);
		await typeOut(line);
		expect(audio.started).toHaveLength(plays);
		expect(audio.started.every((sound) => sound.buffer === 'asset://p/blip.wav')).toBe(true);
		expect(run.playing).toBe(false);
		expect(states.at(-1)).toEqual({ playing: false, loading: false });
	});

	it('types one character every 24 ms and plays at the profile’s volume and pitch', async () => {
		const run = preview();
		await run.toggle(profile({ volume: 0.4, minPitch: 1.5, maxPitch: 1.5 }), catalogue, 'abc');
		await vi.advanceTimersByTimeAsync(24);
		expect(audio.started).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(24);
		expect(audio.started).toHaveLength(2);
		expect(audio.started[0]).toMatchObject({ rate: 1.5, gain: 0.4 });
	});

	it.each([
		{ stopPreviousSource: true, stopped: [true, true, false] },
		{ stopPreviousSource: false, stopped: [false, false, false] }
	])(
		'stop previous $stopPreviousSource: earlier sounds are cut or overlap',
		async ({ stopPreviousSource, stopped }) => {
			const run = preview();
			await run.toggle(profile({ stopPreviousSource }), catalogue, 'abc');
			await typeOut('abc');
			expect(audio.started.map((sound) => sound.stopped)).toEqual(stopped);
		}
	);

	it('stopped while loading, it starts nothing once the loads finish', async () => {
		hold = true;
		const run = preview();
		const started = run.toggle(profile(), catalogue, 'abc');
		await vi.advanceTimersByTimeAsync(0);
		expect(pending).toHaveLength(1);
		run.stop();
		expect(run.loading).toBe(false);
		pending[0].resolve();
		await started;
		await typeOut('abc');
		expect(audio.started).toHaveLength(0);
		expect(run.playing).toBe(false);
		expect(states.some((state) => state.playing)).toBe(false);
	});

	it('a pool whose files are all missing loads nothing and does not type; an empty pool does nothing at all', async () => {
		const run = preview();
		await run.toggle(profile({ audioIds: ['a2', 'a3', 'unknown'] }), catalogue, 'abc');
		await typeOut('abc');
		expect(audio.started).toHaveLength(0);
		expect(states.some((state) => state.playing)).toBe(false);
		expect(run.loading).toBe(false);

		const empty = preview();
		const before = audio.created;
		await empty.toggle(profile({ audioIds: [] }), catalogue, 'abc');
		expect(audio.created).toBe(before);
		expect(states.at(-1)).toEqual({ playing: false, loading: false });
	});

	it('a second toggle while typing stops it and its sounds; a decoded sound is loaded once; leaving closes the context', async () => {
		const fetches = vi.fn();
		const run = new DialogueSoundPreview({
			createContext: audio.createContext,
			resolveUrl: async () => null,
			fetchBytes: async (url) => {
				fetches(url);
				return new TextEncoder().encode(url).buffer as ArrayBuffer;
			}
		});
		await run.toggle(profile(), catalogue, 'abcdef');
		await vi.advanceTimersByTimeAsync(48);
		await run.toggle(profile(), catalogue, 'abcdef');
		expect(run.playing).toBe(false);
		expect(audio.started.every((sound) => sound.stopped)).toBe(true);
		await vi.advanceTimersByTimeAsync(200);
		expect(audio.started).toHaveLength(2);

		await run.toggle(profile(), catalogue, 'ab');
		await typeOut('ab');
		// Without a resolved URL the reference itself is fetched, once.
		expect(fetches.mock.calls).toEqual([['blip.wav']]);
		expect(audio.created).toBe(1);
		run.dispose();
		expect(audio.closed).toBe(true);
	});
});
