import type { ToolsControllerLike } from '$runtime/scene-seams';
import { CommandManager } from './command-manager.svelte';
import { InputController } from './input-controller';
import { PanCameraTool, PickAreaTool } from './pan-camera-tool';
import type { MapSceneLike } from './scene-types';
import { ToolManager } from './tool-manager';
import { createMapTools, registerMapTool } from './tool-registry';
import { defaultMapTool } from './tool-table';

registerMapTool('panCamera', (scene) => new PanCameraTool(scene));
registerMapTool('pickArea', () => new PickAreaTool());

/** A map scene's editor: its undo history, its ten tools and its input routing. */
export class ToolsController implements ToolsControllerLike {
	readonly commandManager: CommandManager;
	readonly toolManager: ToolManager;
	readonly inputCtrl: InputController;

	constructor(readonly scene: MapSceneLike) {
		this.commandManager = new CommandManager();
		this.toolManager = new ToolManager(createMapTools(scene, this.commandManager), defaultMapTool);
		this.inputCtrl = new InputController(scene, this.toolManager, this.commandManager);
	}

	setActiveTool(toolId: string): void {
		this.toolManager.setActiveTool(toolId);
	}

	destroy(): void {
		this.inputCtrl.destroy();
	}
}
