/** The ids that tie a picker's button to its list and rows: "asset-picker-" and 8 base-36 characters. */
const alphabet = '0123456789abcdefghijklmnopqrstuvwxyz';

export function newPickerIdPrefix(random: () => number = Math.random): string {
	let text = '';
	for (let i = 0; i < 8; i++) text += alphabet[Math.min(35, Math.floor(random() * 36))];
	return `asset-picker-${text}`;
}
