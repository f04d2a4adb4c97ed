export interface ToastAction {
	label: string;
	onClick: () => void;
}

export interface Toast {
	id: string;
	message: string;
	/** Milliseconds the toast stays while not hovered. */
	duration: number;
	actions?: ToastAction[];
}

export interface NewToast {
	message: string;
	duration?: number;
	actions?: ToastAction[];
}

export const defaultToastDuration = 7000;

/** Short messages shown at the bottom right of the editor, oldest first. */
export class ToastStore {
	toasts = $state<Toast[]>([]);

	add(toast: NewToast): string {
		const id = crypto.randomUUID();
		this.toasts.push({
			id,
			message: toast.message,
			duration: toast.duration ?? defaultToastDuration,
			actions: toast.actions
		});
		return id;
	}

	remove(id: string): void {
		const index = this.toasts.findIndex((toast) => toast.id === id);
		if (index >= 0) this.toasts.splice(index, 1);
	}
}

export const toastStore = new ToastStore();
