/** The badge the plugins page shows for each kind of plug-in action parameter. */
export const parameterTypeLabels: Readonly<Record<string, string>> = Object.freeze({
	string: 'String',
	number: 'Number',
	boolean: 'Boolean',
	'string-enum': 'Enum',
	position: 'Position',
	'map-position': 'Map position',
	'map-rectangle-area': 'Map rectangle area',
	'map-circle-area': 'Map circle area',
	path: 'Path',
	image: 'Image',
	animation: 'Animation',
	'npc-animation-picker': 'NPC animation',
	'npc-animation-set-picker': 'NPC animation set',
	'player-animation-picker': 'Player animation',
	audio: 'Audio',
	npc: 'NPC',
	'in-map-npc': 'In-map NPC',
	'in-map-image': 'In-map image',
	'in-map-npc-area': 'In-map NPC area',
	'story-event-id': 'Story event',
	'in-map-story-event': 'In-map story event',
	choices: 'Choices',
	'dialogue-source': 'Dialogue source',
	'map-and-position': 'Map and position',
	'set-image-properties': 'Set image properties',
	variable: 'Variable',
	'variable-value': 'Variable value'
});

/** The label of a parameter type; a type the editor does not know shows none. */
export function parameterTypeLabel(type: unknown): string {
	return typeof type === 'string' && Object.hasOwn(parameterTypeLabels, type)
		? parameterTypeLabels[type]
		: '';
}

/** "Default: " text of a parameter: its default as JSON, or null when it has none. */
export function defaultValueText(definition: object): string | null {
	if (!('defaultValue' in definition)) return null;
	const value = (definition as { defaultValue?: unknown }).defaultValue;
	if (value === undefined) return null;
	try {
		return JSON.stringify(value) ?? String(value);
	} catch {
		return String(value);
	}
}
