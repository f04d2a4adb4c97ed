/**
 * Keeps docs/actions.md, the readable table of every built-in action type, equal to the
 * definitions. After changing a definition, review the change and write the table again with
 * `UPDATE_ACTIONS_DOC=1 npx vitest run frontend/runtime/actions/actions-doc.test.ts`.
 */
import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createAction } from './registry';
import { builtInActionDefinitions } from './built-in-definitions';
import { actionCategories, type ActionDefinition, type ParameterDefinition } from './types';

// Tests run from the repository's root.
const docPath = 'docs/actions.md';

const cell = (text: string) => text.replace(/\|/g, '\\|').replace(/\n/g, ' ');
const json = (value: unknown) => (value === undefined ? '(none)' : `\`${JSON.stringify(value)}\``);

function notes(key: string, parameter: ParameterDefinition, definition: ActionDefinition): string {
	const out: string[] = [];
	if (parameter.options) {
		out.push(parameter.options.map((option) => `"${option.value}" ("${option.label}")`).join(', '));
	}
	if (parameter.ui) out.push(`ui "${parameter.ui}"`);
	if (parameter.min !== undefined) out.push(`min ${parameter.min}`);
	if (parameter.max !== undefined) out.push(`max ${parameter.max}`);
	if (parameter.step !== undefined) out.push(`step ${parameter.step}`);
	if (parameter.positive) out.push('above 0; cleared: the default');
	if (parameter.previewInActionsList) out.push('preview');
	if (parameter.columnDisplay) out.push('label above');
	if (parameter.hidden) out.push('hidden');
	if (parameter.showPlayerOption !== undefined) out.push(`showPlayerOption ${parameter.showPlayerOption}`);
	if (parameter.variableParamKey) out.push(`variableParamKey "${parameter.variableParamKey}"`);
	const rule = definition.parameterVisibility?.[key];
	if (rule) out.push(`shown when ${rule.when ?? '(a rule without words)'}`);
	return out.join('; ');
}

/** The keys a definition's `onAdd` writes into a new action. */
function keysFilledOnAdd(definition: ActionDefinition): string[] {
	if (!definition.onAdd) return [];
	const action = createAction(definition.type, {
		makeId: () => 'FRESH-ID',
		mapStoryEvents: { add: () => null, addStoryEventActions: () => [] },
		activeMapId: 'map',
		inGameCharacterIds: [],
		inGameImageIds: []
	});
	return Object.keys(action ?? {}).filter((key) => JSON.stringify(action?.[key]).includes('FRESH-ID'));
}

export function renderActionsDoc(definitions: readonly ActionDefinition[]): string {
	const lines = [
		'# Action types',
		'',
		'Every built-in action type with its display name, picker description, category and parameter table,',
		'as the registry holds them. The event editor builds its picker, forms and row previews from these',
		'definitions; a stored action keeps one flat key per parameter.',
		'',
		'This file is written from the definitions in `frontend/runtime/actions/definitions/` and checked by',
		'`frontend/runtime/actions/actions-doc.test.ts`; after changing a definition, review the change and',
		'run `UPDATE_ACTIONS_DOC=1 npx vitest run frontend/runtime/actions/actions-doc.test.ts`.',
		'',
		'Columns: key (the action field), kind (`ParameterType` string), label and tooltip (form texts),',
		'default (`defaultValue`, deep-copied into each new action), notes: options as "value" ("label"), the',
		'`ui` hint, bounds, preview (`previewInActionsList`), label above (`columnDisplay`), hidden, and the',
		'visibility rule.',
		'',
		'## Registration order',
		'',
		'| # | type | name | category |',
		'|---|---|---|---|',
		...definitions.map(
			(definition, index) =>
				`| ${index + 1} | \`${definition.type}\` | ${definition.name} | ${definition.meta.category} |`
		)
	];
	for (const category of actionCategories) {
		lines.push('', `## ${category}`);
		for (const definition of definitions.filter((entry) => entry.meta.category === category)) {
			lines.push('', `### ${definition.name} (\`${definition.type}\`)`, '', cell(definition.description), '');
			const filled = keysFilledOnAdd(definition);
			if (filled.length) {
				lines.push(
					`\`onAdd\` gives a new action fresh ids in: ${filled.map((key) => `\`${key}\``).join(', ')}.`,
					''
				);
			}
			const entries = Object.entries(definition.parameterDefs);
			if (!entries.length) {
				lines.push('No parameters.');
				continue;
			}
			lines.push('| key | kind | label | tooltip | default | notes |', '|---|---|---|---|---|---|');
			for (const [key, parameter] of entries) {
				lines.push(
					`| \`${key}\` | "${parameter.type}" | ${cell(parameter.label)} | ${cell(parameter.description ?? '')} | ${cell(json(parameter.defaultValue))} | ${cell(notes(key, parameter, definition))} |`
				);
			}
		}
	}
	return lines.join('\n') + '\n';
}

describe('the readable table of action types', () => {
	it('docs/actions.md matches the registered definitions', () => {
		const rendered = renderActionsDoc(builtInActionDefinitions);
		if (process.env.UPDATE_ACTIONS_DOC) writeFileSync(docPath, rendered);
		expect(readFileSync(docPath, 'utf8')).toBe(rendered);
	});
});
