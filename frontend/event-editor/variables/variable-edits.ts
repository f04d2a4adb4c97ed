/**
 * What the variables panel and page do to the story's variables: create, rename, delete and set
 * the default value, and which variables a search shows.
 */
import {
	storyVariables,
	newVariable,
	type StoryMap,
	type StoryVariable,
	type StoryVariableType
} from '$model';

export const untitledVariable = 'Untitled variable';

/** Adds a variable; the name is trimmed ("Untitled variable" when blank). Returns its id. */
export function createVariable(
	name: string,
	type: StoryVariableType,
	mapId: string | undefined,
	defaultValue: string | number | boolean | undefined
): string {
	const variable = newVariable(type);
	variable.name = name.trim() || untitledVariable;
	if (mapId) variable.mapId = mapId;
	if (defaultValue !== undefined) variable.defaultValue = defaultValue;
	storyVariables.addVariable(variable);
	return variable.id;
}

/** Writes the trimmed name ("Untitled variable" when blank) when it differs from the current one. */
export function renameVariable(variable: StoryVariable, name: string): void {
	const next = name.trim() || untitledVariable;
	const current = storyVariables.findVariable(variable.id) ?? variable;
	if (current.name === next) return;
	storyVariables.updateVariable({ ...current, name: next });
}

export function deleteVariable(id: string): void {
	storyVariables.removeVariable(id);
}

export function setVariableDefault(variable: StoryVariable, value: string | number | boolean): void {
	const current = storyVariables.findVariable(variable.id) ?? variable;
	storyVariables.updateVariable({ ...current, defaultValue: value });
}

/** Whether the variable's name holds the query (trimmed, any case); an empty query holds all. */
export function variableMatches(variable: StoryVariable, query: string): boolean {
	const needle = query.trim().toLowerCase();
	return !needle || (typeof variable.name === 'string' && variable.name.toLowerCase().includes(needle));
}

export interface VariableGroup {
	key: string;
	title: string;
	variables: StoryVariable[];
}

/**
 * The project page's groups: "Global variables", then one per map in the story's order titled
 * with its name; groups without a matching variable are left out.
 */
export function projectVariableGroups(
	variables: readonly StoryVariable[],
	maps: readonly StoryMap[],
	query: string
): VariableGroup[] {
	const found = variables.filter((variable) => variable && variableMatches(variable, query));
	const groups: VariableGroup[] = [
		{ key: 'global', title: 'Global variables', variables: found.filter((variable) => !variable.mapId) }
	];
	for (const map of maps) {
		if (!map) continue;
		groups.push({
			key: `map:${map.id}`,
			title: map.name,
			variables: found.filter((variable) => variable.mapId === map.id)
		});
	}
	return groups.filter((group) => group.variables.length > 0);
}
