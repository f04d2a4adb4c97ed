// Test page for the browser tests: the dialogue and choices boxes, driven from the test.
import '@fontsource-variable/inter';
import { mount } from 'svelte';
import Harness from './Harness.svelte';
import { harness } from './harness.svelte';
import { fontsReadyFor, paginateDialogueText, readMeasureStyle } from '$runtime/overlay/paginate';

mount(Harness, { target: document.body });
const target = window as unknown as Record<string, unknown>;
target.qm = harness;
// The parts the box would make of a text at its current size, once the text's fonts are loaded.
target.qmPaginate = async (text: string) => {
	const area = document.querySelector('.dialogue-text-area') as HTMLElement;
	const paragraph = document.querySelector('.dialogue-text') as HTMLElement;
	const box = getComputedStyle(area);
	const width = area.clientWidth - parseFloat(box.paddingLeft) - parseFloat(box.paddingRight);
	const height = area.clientHeight - parseFloat(box.paddingTop) - parseFloat(box.paddingBottom);
	const style = readMeasureStyle(paragraph);
	await fontsReadyFor(style, text);
	return { parts: paginateDialogueText(text, width, height, style), width, height };
};
document.fonts.ready.then(() => (target.qmReady = true));
