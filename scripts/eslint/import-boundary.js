/**
 * ESLint rule "qm/import-boundary": the story model and the game runtime never import editor
 * code. A file under one of the `from` folders may not import (statically, dynamically or by
 * re-export) a module under one of the `forbidden` folders, whether named by a relative path or
 * by its `$alias`.
 *
 *   'qm/import-boundary': ['error', { from: ['frontend/model'], forbidden: ['frontend/shell'],
 *                                      aliases: { $shell: 'frontend/shell' } }]
 */
import path from 'node:path';

const rootDir = path.resolve(import.meta.dirname, '..', '..');

function inside(file, folder) {
	const relative = path.relative(path.join(rootDir, folder), file);
	return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}

/** The repository path an import names, or null for a package import. */
function resolveSource(source, fromFile, aliases) {
	if (source.startsWith('.')) return path.resolve(path.dirname(fromFile), source);
	for (const [alias, folder] of Object.entries(aliases)) {
		if (source === alias || source.startsWith(alias + '/'))
			return path.join(rootDir, folder, source.slice(alias.length));
	}
	return null;
}

export default {
	meta: {
		type: 'problem',
		docs: { description: 'Keeps editor code out of the story model and the game runtime.' },
		schema: [
			{
				type: 'object',
				properties: {
					from: { type: 'array', items: { type: 'string' } },
					forbidden: { type: 'array', items: { type: 'string' } },
					aliases: { type: 'object', additionalProperties: { type: 'string' } }
				},
				additionalProperties: false
			}
		],
		messages: {
			forbidden: '"{{source}}" is editor code ({{folder}}); {{area}} must not import it.'
		}
	},
	create(context) {
		const { from = [], forbidden = [], aliases = {} } = context.options[0] ?? {};
		const file = path.resolve(context.filename);
		const area = from.find((folder) => inside(file, folder));
		if (!area) return {};
		const check = (node) => {
			const source = node?.type === 'Literal' && typeof node.value === 'string' ? node.value : null;
			if (source === null) return;
			const target = resolveSource(source, file, aliases);
			if (target === null) return;
			const folder = forbidden.find((candidate) => inside(target, candidate));
			if (folder) context.report({ node, messageId: 'forbidden', data: { source, folder, area } });
		};
		return {
			ImportDeclaration: (node) => check(node.source),
			ExportNamedDeclaration: (node) => check(node.source),
			ExportAllDeclaration: (node) => check(node.source),
			ImportExpression: (node) => check(node.source)
		};
	}
};
