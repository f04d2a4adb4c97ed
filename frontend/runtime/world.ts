/**
 * Plugs the terrain, the player, the NPCs, the map objects and the collision rectangles into the map scene's seams.
 */
import { installSceneSeams } from './scene-seams';
import { buildTerrainLayers } from './terrain/terrain-layers';
import { PlayerSprite } from './actors/player-sprite';
import { NpcSprite } from './actors/npc-sprite';
import { spawnMapObjects } from './actors/map-object-sprite';
import { spawnMapCollisions } from './collisions/collision-rectangle';

let uninstall: (() => void) | null = null;

/** Installs the world's collaborators once; later calls do nothing. */
export function installWorld(): void {
	if (uninstall) return;
	uninstall = installSceneSeams({
		terrain: { buildTerrainLayers },
		collisions: { spawnMapCollisions },
		actors: {
			createPlayer: (scene, player) => new PlayerSprite(scene, player),
			createNpc: (scene, x, y, inGameCharacterId, animationSet) =>
				new NpcSprite(scene, x, y, inGameCharacterId, animationSet),
			spawnMapObjects
		}
	});
}

/** Puts the do-nothing collaborators back (tests). */
export function uninstallWorld(): void {
	uninstall?.();
	uninstall = null;
}
