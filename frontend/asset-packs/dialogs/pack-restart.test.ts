import { describe, expect, it, vi } from 'vitest';
import { createPackRestarts } from './pack-restart';

/** An add the test finishes itself. */
function pendingAdd<T>() {
	let finish!: (value: T) => void;
	let fail!: (error: unknown) => void;
	const work = new Promise<T>((resolve, reject) => ((finish = resolve), (fail = reject)));
	return { work, finish, fail };
}
const settle = () => new Promise((done) => setTimeout(done, 0));

function restarts(hasGame = true) {
	const restart = vi.fn(async (_mapId: string | null) => {});
	const coalescer = createPackRestarts({ restart, hasGame: () => hasGame, activeMapId: () => 'm2' });
	return { restart, coalescer };
}

describe('game restarts after adds from a pack', () => {
	it('restarts once, after the last of several quick adds, on the active map', async () => {
		const { restart, coalescer } = restarts();
		const adds = [pendingAdd<string>(), pendingAdd<string>(), pendingAdd<string>()];
		const tracked = adds.map((add) => coalescer.track(add.work, () => true));
		adds[0].finish('a');
		adds[2].finish('c');
		await settle();
		// One add still writes its files: a game started now would miss its textures.
		expect(restart).not.toHaveBeenCalled();
		adds[1].finish('b');
		expect(await Promise.all(tracked)).toEqual(['a', 'b', 'c']);
		expect(restart.mock.calls).toEqual([['m2']]);

		// A later add, after that restart was asked, asks for one of its own.
		await coalescer.track(Promise.resolve('d'), () => true);
		expect(restart).toHaveBeenCalledTimes(2);
	});

	it('restarts when any add of the batch asked for it, and not for adds that added nothing or failed', async () => {
		const { restart, coalescer } = restarts();
		await coalescer.track(Promise.resolve({ added: 0 }), (result) => result.added > 0);
		await expect(coalescer.track(Promise.reject(new Error('disk full')), () => true)).rejects.toThrow(
			'disk full'
		);
		expect(restart).not.toHaveBeenCalled();

		const failing = pendingAdd<number>();
		const failed = coalescer.track(failing.work, () => true);
		const added = coalescer.track(Promise.resolve(1), () => true);
		failing.fail(new Error('bad file'));
		await expect(failed).rejects.toThrow('bad file');
		await added;
		expect(restart).toHaveBeenCalledTimes(1);
	});

	it('restarts nothing on a page without the game', async () => {
		const { restart, coalescer } = restarts(false);
		await coalescer.track(Promise.resolve(1), () => true);
		expect(restart).not.toHaveBeenCalled();
	});
});
