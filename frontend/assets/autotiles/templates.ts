/** The two template images of the source layouts (drawn by `scripts/draw-autotile-templates.mjs`). */
import rpgmakerTemplateUrl from './templates/rpgmaker.png';
import wangTemplateUrl from './templates/wang.png';
import type { TerrainMode } from './autotile-tables';

export interface TerrainModeChoice {
	mode: TerrainMode;
	name: string;
	templateUrl: string;
}

export const terrainModeChoices: readonly TerrainModeChoice[] = [
	{ mode: 'wang', name: 'Wang', templateUrl: wangTemplateUrl },
	{ mode: 'rpgmaker', name: 'RPG Maker', templateUrl: rpgmakerTemplateUrl }
];
