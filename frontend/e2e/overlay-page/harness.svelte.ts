// What the overlay test page shows, and a small stand-in typewriter the tests step by hand.
import { flushSync } from 'svelte';
import { createChoiceLayout, createDialogueLayout, type ChoiceLayout, type DialogueLayout } from '$model';
import type { ResolvedPortrait } from '$runtime/dialogue/resolve';

function dialogueLayout(): DialogueLayout {
	const layout = createDialogueLayout('dialogue-layout-1');
	layout.textBox.textStyles.fontFamily = 'Inter Variable';
	layout.nameBox.textStyles.fontFamily = 'Inter Variable';
	return layout;
}

function choiceLayout(): ChoiceLayout {
	const layout = createChoiceLayout('choice-layout-1');
	layout.textStyles.fontFamily = 'Inter Variable';
	layout.textStyles.fontSize = 30;
	return layout;
}

class Harness {
	view = $state<'dialogue' | 'choices'>('dialogue');
	width = $state(800);
	height = $state(450);
	layout = $state(dialogueLayout());
	fullText = $state('');
	/** A new one with every page shown. */
	pageKey = $state.raw<object>({});
	text = $state('');
	typing = $state(false);
	showCaret = $state(false);
	interactive = $state(true);
	name = $state('');
	portrait = $state<ResolvedPortrait | null>(null);
	choiceLayout = $state(choiceLayout());
	prompt = $state('');
	choices = $state<{ text: string; choiceId: string }[]>([]);
	selectedIndex = $state(0);
	/** Every call the boxes made, in order. */
	calls: string[] = [];

	flush() {
		flushSync();
	}

	/** Shows a page: typing from its start, or already complete. */
	page(fullText: string, typing = true) {
		this.fullText = fullText;
		this.pageKey = {};
		this.text = typing ? '' : fullText;
		this.typing = typing;
		this.calls = [];
		flushSync();
	}

	/** Types up to `count` more characters, one at a time, while typing goes on; gives the visible length. */
	type(count: number): number {
		for (let i = 0; i < count && this.typing; i++) {
			const chars = [...this.fullText];
			const shown = [...this.text].length + 1;
			this.text = chars.slice(0, shown).join('');
			if (shown >= chars.length) this.typing = false;
			flushSync();
		}
		return this.text.length;
	}

	onPauseTypewriter = () => {
		this.calls.push('pause');
		this.typing = false;
	};
	onRevealTypewriter = (index: number) => {
		this.calls.push(`reveal:${index}`);
		this.text = this.fullText.slice(0, Math.max(0, index));
		this.typing = false;
	};
	onResumeTypewriter = () => {
		this.calls.push('resume');
		if (this.text !== this.fullText) this.typing = true;
	};
	onAdvance = () => {
		this.calls.push('advance');
	};
	onHover = (index: number) => {
		this.calls.push(`hover:${index}`);
		this.selectedIndex = index;
	};
	onSelect = (index: number) => {
		this.calls.push(`select:${index}`);
	};
}

export const harness = new Harness();
