import { flushSync, mount, unmount } from 'svelte';
import { afterEach, expect, it } from 'vitest';
import ControlGroup from './ControlGroup.svelte';

let app: ReturnType<typeof mount> | null = null;
afterEach(() => {
	if (app) unmount(app);
	app = null;
	document.body.innerHTML = '';
});

it('keeps its own presses from the page but lets a drag that began elsewhere end over it', () => {
	const target = document.createElement('div');
	document.body.appendChild(target);
	app = mount(ControlGroup, { target, props: { 'data-testid': 'group' } });
	flushSync();
	const group = target.querySelector('[data-testid="group"]')!;
	const seen: string[] = [];
	const listen = (event: Event) => seen.push(event.type);
	document.addEventListener('pointerdown', listen);
	document.addEventListener('pointerup', listen);
	const fire = (element: Element, type: string) => element.dispatchEvent(new Event(type, { bubbles: true }));

	// A click on a control: neither half reaches the game.
	fire(group, 'pointerdown');
	fire(group, 'pointerup');
	expect(seen).toEqual([]);

	// A stroke begun on the map and released over the bar: the release reaches the game.
	fire(document.body, 'pointerdown');
	fire(group, 'pointerup');
	expect(seen).toEqual(['pointerdown', 'pointerup']);

	// A press on the bar released elsewhere does not hide the next release over the bar.
	seen.length = 0;
	fire(group, 'pointerdown');
	fire(document.body, 'pointerup');
	fire(document.body, 'pointerdown');
	fire(group, 'pointerup');
	expect(seen).toEqual(['pointerup', 'pointerdown', 'pointerup']);

	document.removeEventListener('pointerdown', listen);
	document.removeEventListener('pointerup', listen);
});
