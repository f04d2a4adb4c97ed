import { registerMapTool } from '../tool-registry';
import { TileDrawTool, TileEraseTool } from './tile-tools';

registerMapTool('tileDraw', (scene, commandManager) => new TileDrawTool(scene, commandManager));
registerMapTool('tileErase', (scene, commandManager) => new TileEraseTool(scene, commandManager));
