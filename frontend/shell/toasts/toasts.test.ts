import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToastClock, runToastClock, type FrameScheduler } from './toast-clock';
import { ToastStore, defaultToastDuration } from './toast-store.svelte';
import ToastItem from './ToastItem.svelte';

/** Frames driven by hand: `advance(ms)` runs the pending callback at the new time. */
function manualFrames() {
	let now = 0;
	let pending: ((time: number) => void) | null = null;
	const frames: FrameScheduler = {
		request(callback) {
			pending = callback;
			return 1;
		},
		cancel() {
			pending = null;
		}
	};
	return {
		frames,
		advance(ms: number, step = 16) {
			for (let t = 0; t < ms; t += step) {
				now += step;
				const callback = pending;
				pending = null;
				callback?.(now);
			}
		}
	};
}

describe('toast store', () => {
	it('gives each toast an id and the default duration, and removes by id', () => {
		const store = new ToastStore();
		const first = store.add({ message: 'Saved' });
		const second = store.add({ message: 'Deleted', duration: 2000 });
		expect(first).not.toBe(second);
		expect(store.toasts.map((t) => [t.message, t.duration])).toEqual([
			['Saved', defaultToastDuration],
			['Deleted', 2000]
		]);
		store.remove(first);
		store.remove('unknown');
		expect(store.toasts.map((t) => t.id)).toEqual([second]);
	});
});

describe('toast clock', () => {
	it('keeps a 10 s toast hovered at 6 s for 20 s until about 4 s after the pointer leaves', () => {
		const { frames, advance } = manualFrames();
		const clock = new ToastClock(10_000);
		const expired = vi.fn();
		runToastClock(clock, expired, frames);
		advance(6_000);
		clock.pause();
		advance(20_000);
		expect(expired).not.toHaveBeenCalled();
		expect(clock.elapsed).toBeLessThan(6_100);
		clock.resume();
		advance(3_800);
		expect(expired).not.toHaveBeenCalled();
		advance(300);
		expect(expired).toHaveBeenCalledOnce();
		advance(5_000);
		expect(expired).toHaveBeenCalledOnce();
	});

	it('stops counting once stopped', () => {
		const { frames, advance } = manualFrames();
		const expired = vi.fn();
		const stop = runToastClock(new ToastClock(100), expired, frames);
		stop();
		advance(1_000);
		expect(expired).not.toHaveBeenCalled();
	});
});

describe('ToastItem', () => {
	let component: ReturnType<typeof mount> | null = null;
	afterEach(() => {
		if (component) unmount(component);
		component = null;
		document.body.innerHTML = '';
	});

	it('runs an action and then removes the toast; dismiss removes it at once', () => {
		const store = new ToastStore();
		const undo = vi.fn();
		store.add({ message: 'Deleted 2 actions', actions: [{ label: 'Undo', onClick: undo }] });
		store.add({ message: 'Other' });
		const { frames } = manualFrames();
		component = mount(ToastItem, { target: document.body, props: { toast: store.toasts[0], store, frames } });
		flushSync();
		const alert = document.querySelector('[role="alert"]')!;
		expect(alert.textContent).toContain('Deleted 2 actions');
		const undoButton = Array.from(alert.querySelectorAll('button')).find(
			(b) => b.textContent?.trim() === 'Undo'
		)!;
		undoButton.click();
		expect(undo).toHaveBeenCalledOnce();
		expect(store.toasts.map((t) => t.message)).toEqual(['Other']);

		unmount(component);
		component = mount(ToastItem, { target: document.body, props: { toast: store.toasts[0], store, frames } });
		flushSync();
		document.querySelector<HTMLButtonElement>('button[aria-label="Dismiss"]')!.click();
		expect(store.toasts).toEqual([]);
	});

	it('pauses while the pointer is over it', () => {
		const store = new ToastStore();
		store.add({ message: 'Hover me', duration: 1000 });
		const { frames, advance } = manualFrames();
		component = mount(ToastItem, { target: document.body, props: { toast: store.toasts[0], store, frames } });
		flushSync();
		const alert = document.querySelector('[role="alert"]')!;
		advance(500);
		alert.dispatchEvent(new PointerEvent('pointerenter'));
		advance(5_000);
		expect(store.toasts).toHaveLength(1);
		alert.dispatchEvent(new PointerEvent('pointerleave'));
		advance(600);
		expect(store.toasts).toHaveLength(0);
	});

	it('pauses while the keyboard focus is inside it, even after the pointer has left', () => {
		const store = new ToastStore();
		store.add({ message: 'Deleted', duration: 1000, actions: [{ label: 'Undo', onClick: () => {} }] });
		const { frames, advance } = manualFrames();
		component = mount(ToastItem, { target: document.body, props: { toast: store.toasts[0], store, frames } });
		flushSync();
		const alert = document.querySelector('[role="alert"]')!;
		const [dismiss, undo] = Array.from(alert.querySelectorAll('button'));
		advance(500);
		alert.dispatchEvent(new PointerEvent('pointerenter'));
		undo.focus();
		alert.dispatchEvent(new PointerEvent('pointerleave'));
		advance(5_000);
		expect(store.toasts).toHaveLength(1);
		// Moving between its own buttons keeps it paused; leaving it resumes the count.
		dismiss.focus();
		advance(5_000);
		expect(store.toasts).toHaveLength(1);
		dismiss.blur();
		advance(600);
		expect(store.toasts).toHaveLength(0);
	});
});
