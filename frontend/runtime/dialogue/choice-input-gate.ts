/**
 * When shown choices start to take answers. A press counts only when it begins after the choices
 * have been on screen for a moment: the Enter that closed the dialogue before them, its repeats
 * and a quick second Enter meant for that dialogue answer nothing until the key is released and
 * pressed again. The same moment holds back a click or tap on a choice.
 */

/** How long shown choices wait before they take answers. */
export const choicesSettleMs = 250;

export class ChoiceInputGate {
	private open = false;
	private ready = false;
	/** Keys down now. */
	private held = new Set<string>();
	/** Keys whose press began before the choices took answers. */
	private early = new Set<string>();

	/** Choices appeared: keys held now count as pressed before them. */
	shown(): void {
		this.open = true;
		this.ready = false;
		this.early = new Set(this.held);
	}

	/** The choices have been on screen long enough to take answers. */
	settled(): void {
		if (this.open) this.ready = true;
	}

	closed(): void {
		this.open = false;
		this.ready = false;
		this.early.clear();
	}

	/** Whether the choices take an answer by pointer now. */
	get takesAnswers(): boolean {
		return this.open && this.ready;
	}

	/** A key went down: whether the choices act on it. */
	keyDown(key: string): boolean {
		this.held.add(key);
		if (!this.open) return false;
		if (!this.ready) {
			this.early.add(key);
			return false;
		}
		return !this.early.has(key);
	}

	keyUp(key: string): void {
		this.held.delete(key);
		this.early.delete(key);
	}

	/** The page lost the keyboard: no key is held any more. */
	released(): void {
		this.held.clear();
		this.early.clear();
	}
}
