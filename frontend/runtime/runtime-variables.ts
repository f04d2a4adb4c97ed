import type { Story, StoryVariable } from '$model';

/** A story variable with its live value in a running game. */
export type RuntimeVariable = StoryVariable & { value: unknown };

/** The live variable values of one game: a copy of every story variable, starting at its default. */
export class RuntimeVariables {
	variables: RuntimeVariable[];

	constructor(story: Pick<Story, 'variables'> | undefined) {
		const list = Array.isArray(story?.variables) ? story.variables : [];
		this.variables = structuredClone(list).map((variable) => ({
			...variable,
			value: variable.defaultValue
		}));
	}

	get(id: string): RuntimeVariable | undefined {
		return this.variables.find((variable) => variable.id === id);
	}

	/** Sets the value of an existing variable; unknown ids are ignored. */
	set(id: string, value: unknown): void {
		const variable = this.get(id);
		if (variable) variable.value = value;
	}
}

/** A variable deleted while actions still name it: the game says so and goes on. */
export function warnGoneVariable(where: string, id: unknown): void {
	console.warn(`[variables] ${where} names the variable "${String(id)}", which no longer exists`);
}
