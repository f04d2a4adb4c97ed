import { describe, expect, it } from 'vitest';
import type { Character } from '$model';
import { MakerProjectState } from '../project/maker-project.svelte';
import { makerRecordTarget } from './maker-record-target';

const newNpc = (id: string, name: string, key: string) => ({
	id,
	name,
	key,
	animations: [],
	animationSet: {}
});

describe('makerRecordTarget', () => {
	it('gives an NPC made by a create dialog a key no NPC of the pack has, never "player" or "none"', () => {
		const project = new MakerProjectState();
		project.setProject({ assets: { npcs: [{ id: 'npc-a', name: 'Bob', key: 'bob' }] } });
		const target = makerRecordTarget(project);
		target.add({ npcs: [newNpc('npc-b', 'Bob', 'bob')] });
		target.add({ npcs: [newNpc('npc-c', 'Bob', 'bob')] });
		target.add({ npcs: [newNpc('npc-d', 'None', 'none')] });
		target.add({ npcs: [newNpc('npc-e', 'Player', 'player')] });
		const keys = (project.getCollection('npcs') as unknown as Character[]).map((npc) => npc.key);
		expect(keys).toEqual(['bob', 'bob_2', 'bob_3', 'none_2', 'player_2']);
	});
});
