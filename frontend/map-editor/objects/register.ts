import { registerMapTool } from '../tool-registry';
import { DrawCollisionTool } from './draw-collision-tool';
import { PlaceMapObjectTool } from './place-map-object-tool';

registerMapTool('drawCollision', (scene, commandManager) => new DrawCollisionTool(scene, commandManager));
registerMapTool('placeMapObject', (scene, commandManager) => new PlaceMapObjectTool(scene, commandManager));
