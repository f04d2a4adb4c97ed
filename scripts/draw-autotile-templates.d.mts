// Types of the autotile template drawing script, for the test that checks the committed images.
export declare const templateDir: string;
export declare const templateTileSize: number;
/** Quarter kinds of every template tile, row by row, each tile as four digits (TL, TR, BL, BR). */
export declare const templateKinds: { wang: string[][]; rpgmaker: string[][] };
/** The template files by name. */
export declare function drawAutotileTemplates(): Record<string, Uint8Array>;
