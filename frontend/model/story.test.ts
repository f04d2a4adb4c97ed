import { describe, expect, it } from 'vitest';
import golden from './fixtures/default-story.json';
import {
	createChoiceLayout,
	createCollisionBox,
	createDialogueLayout,
	createDialogueSoundProfile,
	createLayoutBackground,
	createPortrait,
	deepCopy,
	defaultStory,
	fallbackActorAnimations,
	fallbackAnimationSet,
	newAnimationTemplate,
	newImageTemplate
} from './story';

describe('default story', () => {
	it('is exactly the document a new project starts from', () => {
		expect(JSON.parse(JSON.stringify(defaultStory))).toStrictEqual(golden);
		// Same key order too, so a new project's story.json reads in the documented order.
		expect(JSON.stringify(defaultStory)).toBe(JSON.stringify(golden));
	});

	it('has no optional asset lists and no fallback animation among its animations', () => {
		for (const key of ['images', 'audio', 'terrainTilesets', 'terrains', 'mapObjects'])
			expect(defaultStory).not.toHaveProperty(key);
		const ids = fallbackActorAnimations.map((animation) => animation.id);
		expect(defaultStory.animations.some((animation) => ids.includes(animation.id))).toBe(false);
	});

	it('cannot be changed by accident, while its deep copy can', () => {
		expect(() => {
			defaultStory.maps[0].name = 'changed';
		}).toThrow(TypeError);
		const copy = deepCopy(defaultStory);
		copy.maps[0].terrainLayers[0].terrainGrid['0'] = { '0': 'grass' };
		expect(defaultStory.maps[0].terrainLayers[0].terrainGrid).toEqual({});
	});
});

describe('factories', () => {
	it('give records that share no nested objects', () => {
		const a = createChoiceLayout('a');
		const b = createChoiceLayout('b');
		expect(a.preview.sampleChoices).not.toBe(b.preview.sampleChoices);
		expect(a.background).not.toBe(b.background);
		const dialogue = createDialogueLayout('d');
		expect(dialogue.textBox.background).not.toBe(dialogue.nameBox.background);
		expect(dialogue.textBox.textStyles).not.toBe(dialogue.nameBox.textStyles);
		expect(createLayoutBackground()).not.toBe(createLayoutBackground());
		expect(createCollisionBox()).not.toBe(createCollisionBox());
		expect(createDialogueSoundProfile('s').audioIds).not.toBe(createDialogueSoundProfile('s').audioIds);
	});

	it('fill in their documented defaults', () => {
		expect(createDialogueLayout('d')).toMatchObject({ name: 'Dialogue Layout', key: 'dialogue_layout' });
		expect(createChoiceLayout('c')).toMatchObject({ name: 'Choices Layout' });
		expect(createChoiceLayout('c')).not.toHaveProperty('key');
		expect(createPortrait('p')).toEqual({
			id: 'p',
			name: 'Dialogue Portrait',
			key: '',
			sourceType: 'static',
			assetId: null
		});
		expect(createDialogueSoundProfile('s', undefined, 'k')).toMatchObject({
			name: 'Dialogue Sound',
			key: 'k',
			characterInterval: 1,
			stopPreviousSource: false,
			skipSilentSpaces: true,
			silentCharacters: '. , ! ? ; :'
		});
		expect(newAnimationTemplate).toMatchObject({ frameWidth: 16, frameHeight: 16, frameRate: 4 });
	});

	it('templates are frozen so a record must be a copy', () => {
		expect(Object.isFrozen(newImageTemplate)).toBe(true);
		const image = deepCopy(newImageTemplate);
		image.id = 'x';
		expect(newImageTemplate.id).toBe('');
	});

	it('fallback animations are the five packaged strips at three frames a second', () => {
		expect(fallbackActorAnimations.map((a) => [a.id, a.name, a.frameRate])).toEqual([
			['actor-fallback-idle', 'fallback idle', 3],
			['actor-fallback-right', 'fallback right', 3],
			['actor-fallback-up', 'fallback up', 3],
			['actor-fallback-down', 'fallback down', 3],
			['actor-fallback-left', 'fallback left', 3]
		]);
		for (const animation of fallbackActorAnimations) expect(animation.url).toMatch(/\.png$|^data:image\/png/);
		expect(fallbackAnimationSet.idleLeft).toBe('actor-fallback-idle');
	});
});
