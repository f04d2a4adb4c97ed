// Test page for the browser tests: the dialogue and choices boxes, driven from the test.
import '@fontsource-variable/inter';
import { mount } from 'svelte';
import Harness from './Harness.svelte';
import { harness } from './harness.svelte';
import { paginateDialogueText, readMeasureStyle } from '$runtime/overlay/paginate';

mount(Harness, { target: document.body });
const target = window as unknown as Record<string, unknown>;
target.qm = harness;
target.qmPaginate = (text: string) => {
	const area = document.querySelector('.dialogue-text-area') as HTMLElement;
	const paragraph = document.querySelector('.dialogue-text') as HTMLElement;
	const style = getComputedStyle(area);
	const width = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
	const height = area.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
	return { parts: paginateDialogueText(text, width, height, readMeasureStyle(paragraph)), width, height };
};
document.fonts.ready.then(() => (target.qmReady = true));
