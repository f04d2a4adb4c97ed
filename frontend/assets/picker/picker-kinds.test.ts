import { describe, expect, it } from 'vitest';
import {
	createDialogKindOf,
	defaultPickerPlaceholder,
	normalizePickerKind,
	pickerKindLabel
} from './picker-kinds';

describe('picker kinds', () => {
	it.each([
		// type, kind, label, placeholder, create dialog
		['image', 'sprite', 'Image', 'Select image...', 'image'],
		['sprite', 'sprite', 'Sprite', 'Select sprite...', 'image'],
		['Image', 'sprite', 'Image', 'Select image...', 'image'],
		['audio', 'audio', 'Audio', 'Select audio...', 'audio'],
		['animation', 'animation', 'Animation', 'Select animation...', 'animation'],
		['NPC', 'npc', 'NPC', 'Select NPC...', 'npc'],
		['tileset', 'tileset', 'Tileset', 'Select tileset...', 'tileset'],
		['autotile', 'autotile', 'Autotile', 'Select autotile...', 'autotile'],
		['Map_Object', 'map-object', 'Map Object', 'Select map object...', 'map-object'],
		[' map object ', 'map-object', 'Map Object', 'Select map object...', 'map-object'],
		['map-object', 'map-object', 'Map Object', 'Select map object...', 'map-object'],
		['player', 'player', 'Player', 'Select player...', null],
		['weapon', null, 'Weapon', 'Select weapon...', null],
		['map_objects', null, 'Map_objects', 'Select map_objects...', null],
		['', null, 'Asset', 'Select asset...', null],
		['   ', null, 'Asset', 'Select asset...', null],
		['constructor', null, 'Constructor', 'Select constructor...', null]
	])('%j is kind %j, labelled %j', (type, kind, label, placeholder, dialog) => {
		expect(normalizePickerKind(type)).toBe(kind);
		expect(pickerKindLabel(type)).toBe(label);
		expect(defaultPickerPlaceholder(pickerKindLabel(type))).toBe(placeholder);
		expect(createDialogKindOf(normalizePickerKind(type))).toBe(dialog);
	});

	it('reads a type that is not text as no kind', () => {
		expect(normalizePickerKind(undefined)).toBeNull();
		expect(pickerKindLabel(42)).toBe('Asset');
	});
});
