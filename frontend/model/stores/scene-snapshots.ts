import { get } from 'svelte/store';
import type { MapSceneHandle } from '../game-handle';
import { inGameCharacters } from './in-game-characters';

/** What is remembered of a map's scene when the game leaves it; saved per map with a save. */
export interface MapSnapshot {
	mapId: string;
	spawnedNPCs: { inGameCharacterId: string; characterId: string; x: number; y: number }[];
	activeStoryEvents: { instanceId: string; actionParams: Record<string, unknown>; playCount: number }[];
	/** Always written empty. */
	removedStoryEventInstanceIds: string[];
}

/** The snapshots of the running game, by map id. */
export class SceneSnapshotManager {
	private snapshots = new Map<string, MapSnapshot>();

	/** Builds the snapshot of a scene, stores it under the scene's map id and returns it. */
	async snapshotScene(scene: MapSceneHandle): Promise<MapSnapshot> {
		const spawned = get(inGameCharacters);
		const snapshot: MapSnapshot = {
			mapId: scene.map?.id ?? scene.scene.key,
			spawnedNPCs: (scene.NPCs ?? []).map((npc) => {
				const inGameCharacterId = npc.inGameCharacterId ?? '';
				return {
					inGameCharacterId,
					characterId: spawned.find((entry) => entry.id === inGameCharacterId)?.character ?? '',
					x: npc.x,
					y: npc.y
				};
			}),
			activeStoryEvents: (scene.inMapStoryEvents ?? [])
				.filter((instance) => instance.actionParams)
				.map((instance) => ({
					instanceId: instance.instanceId ?? '',
					actionParams: { ...instance.actionParams },
					playCount: instance.playCount ?? 0
				})),
			removedStoryEventInstanceIds: []
		};
		this.snapshots.set(snapshot.mapId, snapshot);
		return snapshot;
	}

	set(mapId: string, snapshot: MapSnapshot): void {
		this.snapshots.set(mapId, snapshot);
	}

	get(mapId: string): MapSnapshot | undefined {
		return this.snapshots.get(mapId);
	}

	has(mapId: string): boolean {
		return this.snapshots.has(mapId);
	}

	/** Every snapshot as a plain object from map id to snapshot. */
	getAll(): Record<string, MapSnapshot> {
		return Object.fromEntries(this.snapshots);
	}

	/** Replaces every snapshot by those of the object. */
	loadAll(snapshots: Record<string, MapSnapshot>): void {
		this.snapshots = new Map(Object.entries(snapshots ?? {}));
	}

	clear(): void {
		this.snapshots.clear();
	}
}

export const sceneSnapshots = new SceneSnapshotManager();
