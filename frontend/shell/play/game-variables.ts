/** The rows of the play-test page's live variable list. */

export interface GameVariableRow {
	id: string;
	name: string;
	type: string;
	value: unknown;
}

const typeLabels: Record<string, string> = { boolean: 'Switch', number: 'Number', string: 'Text' };

/** The badge text of a variable type ("boolean" → "Switch"); an unknown type shows as it is. */
export function variableTypeLabel(type: string): string {
	return typeLabels[type] ?? type;
}

/** A live value as shown: "Unset" when never set, a string in double quotes, anything else as text. */
export function formatVariableValue(value: unknown): string {
	if (value === undefined) return 'Unset';
	if (typeof value === 'string') return `"${value}"`;
	return String(value);
}

/** The rows of a running game's variables, or null while no game has variables. */
export function gameVariableRows(
	variables: readonly { id: string; name: string; type: string; value: unknown }[] | undefined | null
): GameVariableRow[] | null {
	if (!Array.isArray(variables)) return null;
	return variables.map(({ id, name, type, value }) => ({ id, name, type, value }));
}
