/**
 * The typing-sound preview of a dialogue sound profile: types a sample line at the game's pace and
 * plays, through Web Audio, the sound the game's own typing-sound player picks for each character.
 *
 * One preview owns one audio context (made on first use) and a cache of decoded sounds by audio
 * id. Every start gets a run number; loads that finish after a stop or a restart see another
 * number and start nothing.
 */
import type { AudioAsset, DialogueSoundProfile } from '$model';
import { createTypingSoundPlayer, typingIntervalMs } from '$runtime/dialogue/typing-sounds';

/** The parts of Web Audio the preview uses (a test gives a fake). */
export interface PreviewAudioContext {
	state: string;
	destination: unknown;
	resume(): Promise<void>;
	close(): Promise<void>;
	decodeAudioData(data: ArrayBuffer): Promise<unknown>;
	createBufferSource(): PreviewBufferSource;
	createGain(): PreviewGain;
}

export interface PreviewBufferSource {
	buffer: unknown;
	playbackRate: { value: number };
	onended: (() => void) | null;
	connect(target: unknown): void;
	disconnect(): void;
	start(): void;
	stop(): void;
}

export interface PreviewGain {
	gain: { value: number };
	connect(target: unknown): void;
	disconnect(): void;
}

export interface SoundPreviewDeps {
	/** The audio context; null when the page has none. */
	createContext(): PreviewAudioContext | null;
	/** A loadable URL for an audio file's reference, or null. */
	resolveUrl(reference: string): Promise<string | null>;
	fetchBytes(url: string): Promise<ArrayBuffer>;
}

export interface SoundPreviewState {
	playing: boolean;
	loading: boolean;
}

/** The page's own audio context class, also under its prefixed name. */
export function browserAudioContext(): PreviewAudioContext | null {
	const scope = globalThis as unknown as {
		AudioContext?: new () => PreviewAudioContext;
		webkitAudioContext?: new () => PreviewAudioContext;
	};
	const Context = scope.AudioContext ?? scope.webkitAudioContext;
	return Context ? new Context() : null;
}

export async function fetchAudioBytes(url: string): Promise<ArrayBuffer> {
	const response = await fetch(url);
	if (!response.ok) throw new Error(`status ${response.status}`);
	return response.arrayBuffer();
}

export class DialogueSoundPreview {
	private context: PreviewAudioContext | null = null;
	private readonly buffers = new Map<string, unknown>();
	private readonly sources = new Set<{ source: PreviewBufferSource; gain: PreviewGain }>();
	private timer: ReturnType<typeof setInterval> | null = null;
	private run = 0;
	private state: SoundPreviewState = { playing: false, loading: false };

	constructor(
		private readonly deps: SoundPreviewDeps,
		private readonly onState: (state: SoundPreviewState) => void = () => {}
	) {}

	get playing(): boolean {
		return this.state.playing;
	}

	get loading(): boolean {
		return this.state.loading;
	}

	private set(change: Partial<SoundPreviewState>): void {
		const next = { ...this.state, ...change };
		if (next.playing === this.state.playing && next.loading === this.state.loading) return;
		this.state = next;
		this.onState({ ...next });
	}

	/** Starts the preview, or stops it when it plays. */
	async toggle(
		profile: Partial<DialogueSoundProfile>,
		catalogue: readonly AudioAsset[],
		sampleText: string
	): Promise<void> {
		if (this.state.playing) {
			this.stop();
			return;
		}
		const pool = Array.isArray(profile?.audioIds) ? profile.audioIds : [];
		if (pool.length === 0) return;
		this.stop();
		this.set({ loading: true });
		const run = this.run;
		const player = createTypingSoundPlayer(profile);
		const context = this.audioContext();
		if (!context) {
			this.set({ loading: false });
			return;
		}
		if (context.state === 'suspended') {
			try {
				await context.resume();
			} catch (error) {
				console.warn('[assets] Could not resume the audio context', error);
			}
		}
		await Promise.all(player.profile.audioIds.map((id) => this.load(context, id, catalogue)));
		if (run !== this.run) return;
		this.set({ loading: false });
		if (!player.profile.audioIds.some((id) => this.buffers.has(id))) return;

		const characters = [...String(sampleText ?? '')];
		let index = 0;
		this.set({ playing: true });
		this.timer = setInterval(() => {
			if (index >= characters.length) {
				this.clearTimer();
				this.set({ playing: false });
				return;
			}
			const sound = player.processCharacter(characters[index]);
			index += 1;
			const buffer = sound ? this.buffers.get(sound.audioId) : undefined;
			if (sound && buffer) this.play(context, buffer, sound.pitch, player.profile);
			if (index >= characters.length) {
				this.clearTimer();
				this.set({ playing: false });
			}
		}, typingIntervalMs);
	}

	/** Stops typing and every sound; loads still in flight are dropped. */
	stop(): void {
		this.run += 1;
		this.clearTimer();
		this.stopSources();
		this.set({ playing: false, loading: false });
	}

	/** Stops, forgets the decoded sounds and closes the audio context. */
	dispose(): void {
		this.stop();
		this.buffers.clear();
		const context = this.context;
		this.context = null;
		context?.close().catch(() => {});
	}

	private audioContext(): PreviewAudioContext | null {
		if (!this.context) {
			try {
				this.context = this.deps.createContext();
			} catch (error) {
				console.warn('[assets] No audio context for the typing-sound preview', error);
				this.context = null;
			}
		}
		return this.context;
	}

	private async load(
		context: PreviewAudioContext,
		id: string,
		catalogue: readonly AudioAsset[]
	): Promise<void> {
		if (this.buffers.has(id)) return;
		const record = catalogue.find((audio) => audio?.id === id);
		const reference = typeof record?.key === 'string' ? record.key : '';
		if (!reference) return;
		try {
			let url: string | null = null;
			try {
				url = await this.deps.resolveUrl(reference);
			} catch {
				url = null;
			}
			const bytes = await this.deps.fetchBytes(url || reference);
			this.buffers.set(id, await context.decodeAudioData(bytes));
		} catch (error) {
			console.warn('[assets] Could not load a typing sound', reference, error);
		}
	}

	private play(
		context: PreviewAudioContext,
		buffer: unknown,
		pitch: number,
		profile: Pick<DialogueSoundProfile, 'stopPreviousSource' | 'volume'>
	): void {
		if (profile.stopPreviousSource) this.stopSources();
		const source = context.createBufferSource();
		source.buffer = buffer;
		source.playbackRate.value = pitch;
		const gain = context.createGain();
		gain.gain.value = profile.volume;
		source.connect(gain);
		gain.connect(context.destination);
		const entry = { source, gain };
		this.sources.add(entry);
		source.onended = () => {
			this.sources.delete(entry);
			disconnect(entry);
		};
		source.start();
	}

	private stopSources(): void {
		const playing = [...this.sources];
		this.sources.clear();
		for (const entry of playing) {
			entry.source.onended = null;
			try {
				entry.source.stop();
			} catch {
				// Already stopped.
			}
			disconnect(entry);
		}
	}

	private clearTimer(): void {
		if (this.timer !== null) clearInterval(this.timer);
		this.timer = null;
	}
}

function disconnect(entry: { source: PreviewBufferSource; gain: PreviewGain }): void {
	try {
		entry.source.disconnect();
		entry.gain.disconnect();
	} catch {
		// Already disconnected.
	}
}
