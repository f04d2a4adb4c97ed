/**
 * Plugs the terrain, the player, the NPCs and the map objects into the map scene's seams.
 */
import { defaultSceneSeams, installSceneSeams, sceneSeams } from './scene-seams';
import { buildTerrainLayers } from './terrain/terrain-layers';
import { PlayerSprite } from './actors/player-sprite';
import { NpcSprite } from './actors/npc-sprite';
import { spawnMapObjects } from './actors/map-object-sprite';

let uninstall: (() => void) | null = null;

/** Installs the world's collaborators once; later calls do nothing. */
export function installWorld(): void {
	if (uninstall) return;
	uninstall = installSceneSeams({
		terrain: { buildTerrainLayers },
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

/** The parts of the world still played by their do-nothing stand-ins, by name. */
export function missingWorldParts(): string[] {
	const missing: string[] = [];
	if (sceneSeams.terrain.buildTerrainLayers === defaultSceneSeams.terrain.buildTerrainLayers)
		missing.push('terrain');
	if (sceneSeams.actors.createPlayer === defaultSceneSeams.actors.createPlayer) missing.push('player');
	if (sceneSeams.actors.createNpc === defaultSceneSeams.actors.createNpc) missing.push('NPCs');
	if (sceneSeams.actors.spawnMapObjects === defaultSceneSeams.actors.spawnMapObjects)
		missing.push('map objects');
	return missing;
}

/** Logs a warning naming what a game about to start lacks of the world (none in tests). */
export function warnWhenWorldMissing(production: boolean = import.meta.env.PROD): void {
	if (!production) return;
	const missing = missingWorldParts();
	if (missing.length)
		console.warn(`[runtime] Game started without the real world installed; missing: ${missing.join(', ')}`);
}
