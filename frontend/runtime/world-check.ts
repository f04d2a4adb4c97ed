/**
 * Whether the real world (terrain, player, NPCs, map objects) is plugged into the map scene's
 * seams. The game container installs it; a game started without it runs on do-nothing stand-ins.
 */
import { defaultSceneSeams, sceneSeams } from './scene-seams';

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
