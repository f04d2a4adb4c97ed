// The example project's story: "Dead Friend", a two-map ghost story, stored at schema 0 the way
// an early editor wrote it (portraits still hold `src`, no `schemaVersion`).
import { readFileSync } from 'node:fs';

/** Asset file names in `assets/`: "<prefix>-<random>-<source file name>". */
export const assetNames = {
	tileset: 'tileset-q4m2ka8d-crypt-tiles.png',
	playerWalk: 'animation-h7c1zt0e-player-walk-down.png',
	playerIdle: 'animation-u3v9pl2r-player-idle.png',
	ghost: 'animation-w2n6rg5x-wren-float.png',
	coffin: 'map-object-b8j4ds1c-coffin.png',
	candle: 'map-object-e5t7yo3q-candle.png',
	playerPortrait: 'image-m1x8fa6k-portrait-calm.png',
	ghostPortrait: 'animation-r9s2lw7b-portrait-wren.png',
	heartbeat: 'audio-k6d3be9h-heartbeat.wav',
	blip: 'audio-z5y1qt4n-blip.wav'
};

const tile = (column, row) => `tileset__crypt__${column + row * 100000}`;
const floor = tile(0, 0);
const wall = tile(1, 0);
const grass = tile(2, 0);
const path = tile(3, 0);
const grave = tile(0, 1);
const rug = tile(2, 1);
const rugEdge = tile(3, 1);

/** Fills a sparse grid (column → row → cell) over width × height tiles. */
function grid(width, height, cellAt) {
	const result = {};
	for (let x = 0; x < width; x++) {
		for (let y = 0; y < height; y++) {
			const cell = cellAt(x, y);
			if (!cell) continue;
			(result[x] ??= {})[y] = cell;
		}
	}
	return result;
}

const centre = (column, row) => ({ x: column * 16 + 8, y: row * 16 + 8 });

/** A collision rectangle over whole tiles. */
const block = (inGameId, column, row, columns, rows) => ({
	inGameId,
	x: column * 16,
	y: row * 16,
	width: columns * 16,
	height: rows * 16
});

const wakeGround = grid(14, 10, (x, y) => {
	if (y === 9 && (x === 6 || x === 7)) return path;
	return x === 0 || x === 13 || y === 0 || y === 9 ? wall : floor;
});
const wakeDetails = grid(14, 10, (x, y) => {
	if (x >= 5 && x <= 8 && y >= 4 && y <= 7) return y === 4 || y === 7 ? rugEdge : rug;
	return null;
});
// The walls of the wake stop the player; the door (two path tiles in the bottom wall) leads out,
// and a block below it keeps the player on the map.
const wakeWalls = [
	block('wall-top', 0, 0, 14, 1),
	block('wall-left', 0, 1, 1, 8),
	block('wall-right', 13, 1, 1, 8),
	block('wall-bottom-left', 0, 9, 6, 1),
	block('wall-bottom-right', 8, 9, 6, 1),
	block('below-door', 6, 10, 2, 1)
];

const yardGraves = [2, 5].flatMap((row) =>
	[2, 4, 9, 11].map((column) => ({
		inGameId: `grave-${column}-${row}`,
		x: column * 16 + 3,
		y: row * 16 + 4,
		width: 10,
		height: 9
	}))
);
// The graveyard has no walls: rectangles just outside its edges keep the player on it.
const yardEdges = [
	block('edge-top', 0, -1, 14, 1),
	block('edge-bottom', 0, 10, 14, 1),
	block('edge-left', -1, 0, 1, 10),
	block('edge-right', 14, 0, 1, 10)
];

const yardGround = grid(14, 10, (x, y) => (x === 6 || x === 7 || y === 8 ? path : grass));
const yardDetails = grid(14, 10, (x, y) =>
	(y === 2 || y === 5) && [2, 4, 9, 11].includes(x) ? grave : null
);

function dialogue(id, dialogueSource) {
	return { id, type: 'dialogueAction', name: 'Dialogue', dialogueSource };
}

function addEvent(id, storyEventId, instanceId, triggerType, staticArea, removeConditionType) {
	return {
		id,
		type: 'addStoryEventAction',
		name: 'Add event',
		storyEventId,
		instanceId,
		triggerType,
		positionType: 'static',
		staticArea,
		npcArea: { inMapNpcId: '', xOffset: 0, yOffset: 0, radius: 16 },
		removeConditionType,
		removeConditionCount: 1,
		waitForCompletion: true
	};
}

function changeMap(id, mapId, column, row) {
	return {
		id,
		type: 'changeActiveMapAction',
		name: 'Change active map',
		destination: { mapId, position: centre(column, row) }
	};
}

function choices(id, text, options) {
	return {
		id,
		type: 'choicesAction',
		name: 'Show choices',
		text,
		choices: options.map(([choiceText, choiceId, storyEventId]) => ({
			text: choiceText,
			choiceId,
			storyEventId
		}))
	};
}

const layers = (details, ground) => [
	{ id: 'default-terrain-layer-1', name: 'Details layer', terrainGrid: details },
	{ id: 'default-terrain-layer-2', name: 'Ground layer', terrainGrid: ground }
];

const wake = {
	id: 'map-wake',
	name: 'The Wake',
	tileSize: 16,
	terrainLayers: layers(wakeDetails, wakeGround),
	mapObjects: [
		{ id: 'coffin01', mapObjectId: 'coffin', position: centre(6.5, 2) },
		{ id: 'candle01', mapObjectId: 'candle', position: centre(4, 2) },
		{ id: 'candle02', mapObjectId: 'candle', position: centre(9, 2) }
	],
	mapCollisions: wakeWalls,
	initialActions: [
		{
			id: 'a0wake00',
			type: 'movePlayerAction',
			name: 'Move player',
			position: centre(6.5, 6),
			instant: true,
			speedMultiplier: 1,
			waitForCompletion: true,
			faceDirection: 'up'
		},
		dialogue(
			'a1wake00',
			"@portrait player calm\nYou: Wren's wake. Everyone else went home hours ago.\n\nYou: The candles keep flickering, but there's no draft in here.\n\nWalk with the arrow keys or WASD. Stand by the coffin and press Enter or Z to look inside."
		),
		// Trigger areas are given by their centre: around the coffin, and on the door's tiles.
		addEvent(
			'a2wake00',
			'ev-coffin',
			'in-coffin',
			'interact',
			{ x: 112, y: 42, width: 40, height: 40 },
			'none'
		),
		addEvent(
			'a3wake00',
			'ev-door',
			'in-door0',
			'touch',
			{ x: 112, y: 156, width: 28, height: 8 },
			'after-finish'
		)
	],
	storyEvents: [
		{
			id: 'ev-coffin',
			name: 'Look into the coffin',
			actions: [
				{
					id: 'a4wake00',
					type: 'playSoundAction',
					name: 'Play sound',
					audioId: 'heartbeat',
					waitForCompletion: false
				},
				{ id: 'a5wake00', type: 'shakeCameraAction', name: 'Shake camera', intensity: 3, duration: 400 },
				dialogue('a6wake00', "You: ...It's empty.\n\n@portrait wren flicker\nWren: Over here. Outside."),
				choices('a7wake00', 'Someone is whispering your name.', [
					['Go outside', 'go-out', 'ev-go-out'],
					['Stay by the coffin', 'stay-in', 'ev-stay-in']
				])
			]
		},
		{ id: 'ev-go-out', name: 'Go outside', hidden: true, actions: [changeMap('a8wake00', 'map-yard', 6, 7)] },
		{
			id: 'ev-stay-in',
			name: 'Stay by the coffin',
			hidden: true,
			actions: [
				{
					id: 'a9wake00',
					type: 'setVariableAction',
					name: 'Set variable',
					variableId: 'courage',
					value: { type: 'constant', value: 0 }
				},
				dialogue('aawake00', "You: I'm not going out there.\n\n@wait 800\nThe candles go out, one by one."),
				{
					id: 'abwake00',
					type: 'fadeTransitionAction',
					name: 'Fade transition',
					fade: 'out',
					fadeDuration: 1500
				}
			]
		},
		{ id: 'ev-door', name: 'Leave the house', actions: [changeMap('acwake00', 'map-yard', 6, 7)] }
	]
};

const yard = {
	id: 'map-yard',
	name: 'The Graveyard',
	tileSize: 16,
	terrainLayers: layers(yardDetails, yardGround),
	mapObjects: [{ id: 'candle03', mapObjectId: 'candle', position: centre(10, 6) }],
	mapCollisions: [...yardGraves, ...yardEdges],
	initialActions: [
		{
			id: 'a1yard00',
			type: 'spawnNPCAction',
			name: 'Spawn NPC',
			characterId: 'wren',
			position: centre(10, 4),
			inGameCharacterId: 'wren-ghost',
			faceDirection: 'down'
		},
		dialogue(
			'a2yard00',
			'@portrait wren flicker\nWren: You came. Nobody else came.\n\nWren: Stay a while. It is so cold down there.'
		),
		choices('a3yard00', 'What do you do?', [
			['Stay with Wren', 'stay', 'ev-stay'],
			['Run', 'run', 'ev-run']
		])
	],
	storyEvents: [
		{
			id: 'ev-stay',
			name: 'Stay with Wren',
			hidden: true,
			actions: [
				{
					id: 'a4yard00',
					type: 'setVariableAction',
					name: 'Set variable',
					variableId: 'courage',
					value: { type: 'constant', value: 1 }
				},
				dialogue(
					'a5yard00',
					'Wren: ...thank you.\n\n@wait 600\nWhen the sun comes up, you are still sitting by the grave.\n\nThe End.'
				),
				{
					id: 'a6yard00',
					type: 'fadeTransitionAction',
					name: 'Fade transition',
					fade: 'out',
					fadeDuration: 2000
				}
			]
		},
		{
			id: 'ev-run',
			name: 'Run',
			hidden: true,
			actions: [
				{
					id: 'a7yard00',
					type: 'playSoundAction',
					name: 'Play sound',
					audioId: 'heartbeat',
					waitForCompletion: false
				},
				{ id: 'a8yard00', type: 'shakeCameraAction', name: 'Shake camera', intensity: 6, duration: 700 },
				dialogue(
					'a9yard00',
					'You run and do not look back.\n\nBehind you, something starts digging.\n\nThe End.'
				),
				{
					id: 'aayard00',
					type: 'fadeTransitionAction',
					name: 'Fade transition',
					fade: 'out',
					fadeDuration: 2000
				}
			]
		}
	]
};

const frames16 = { frameWidth: 16, frameHeight: 16, frameRate: 4, margin: 0, spacing: 0 };

/** The default story's dialogue and choices layouts, recoloured for the night. */
function gameUI(defaultStoryPath) {
	const ui = JSON.parse(readFileSync(defaultStoryPath, 'utf8')).gameUI;
	for (const layout of ui.dialogLayouts) {
		layout.textBox.background.backgroundColor = '#120d18';
		layout.textBox.background.borderColor = '#8c1f28';
		layout.nameBox.background.backgroundColor = '#120d18';
		layout.nameBox.background.borderColor = '#8c1f28';
		layout.portrait.enabled = true;
	}
	for (const layout of ui.choiceLayouts) {
		layout.background.backgroundColor = '#120d18';
		layout.background.borderColor = '#8c1f28';
		layout.hoverColor = '#3b1a22';
	}
	return ui;
}

export function exampleStory(defaultStoryPath) {
	return {
		metadata: { storyId: 'dfh7wren', lastUpdated: 1735689600000, qmMakerVersion: '0.9.0' },
		gameUI: gameUI(defaultStoryPath),
		storyName: 'Dead Friend',
		storyDescription:
			'A short ghost story in two maps: a wake, an empty coffin, and a friend who wants company.',
		thumbnails: [],
		characters: [
			{
				id: 'wren',
				name: 'Wren',
				key: 'wren',
				description: 'Your best friend. Buried this morning.',
				animations: ['wren-float'],
				animationSet: {
					up: 'wren-float',
					down: 'wren-float',
					left: 'wren-float',
					right: 'wren-float',
					idleUp: 'wren-float',
					idleDown: 'wren-float',
					idleLeft: 'wren-float',
					idleRight: 'wren-float'
				},
				portraits: [
					{
						id: 'flicker',
						name: 'Flicker',
						key: 'flicker',
						sourceType: 'animated',
						src: assetNames.ghostPortrait,
						animationConfig: { frameWidth: 32, frameHeight: 32, frameRate: 3, margin: 0, spacing: 0 }
					}
				],
				dialogueSoundProfiles: []
			}
		],
		animations: [
			{ id: 'player-walk-down', name: 'Player walk down', url: assetNames.playerWalk, ...frames16 },
			{ id: 'player-idle', name: 'Player idle', url: assetNames.playerIdle, ...frames16, frameRate: 1 },
			{ id: 'wren-float', name: 'Wren float', url: assetNames.ghost, ...frames16, frameRate: 2 }
		],
		images: [],
		audio: [
			{ id: 'heartbeat', name: 'Heartbeat', key: assetNames.heartbeat },
			{ id: 'blip', name: 'Typing blip', key: assetNames.blip }
		],
		variables: [{ id: 'courage', name: 'courage', type: 'number', defaultValue: 0 }],
		maps: [wake, yard],
		player: {
			startingMap: 'map-wake',
			animationSet: {
				up: 'actor-fallback-up',
				down: 'player-walk-down',
				left: 'actor-fallback-left',
				right: 'actor-fallback-right',
				idleUp: 'player-idle',
				idleDown: 'player-idle',
				idleLeft: 'player-idle',
				idleRight: 'player-idle'
			},
			animations: ['player-walk-down', 'player-idle'],
			portraits: [{ id: 'calm', name: 'Calm', key: 'calm', src: assetNames.playerPortrait }],
			dialogueSoundProfiles: [
				{
					id: 'soft-blip',
					name: 'Soft blip',
					key: 'soft_blip',
					audioIds: ['blip'],
					characterInterval: 2,
					minPitch: 0.9,
					maxPitch: 1.1,
					volume: 0.4,
					stopPreviousSource: true,
					skipSilentSpaces: true,
					skipSilentNewLines: true,
					silentCharacters: '.,!?'
				}
			],
			defaultAnimationConfig: frames16,
			collisionBox: { x: 4, y: 10, width: 8, height: 6 }
		},
		gameConfig: { width: 1280, height: 960, zoom: 5, mode: 'fit', showSplashScreen: false },
		terrainTilesets: [{ id: 'crypt', name: 'Crypt tiles', tileSize: 16, src: assetNames.tileset }],
		terrains: [],
		mapObjects: [
			{
				id: 'coffin',
				name: 'Coffin',
				src: assetNames.coffin,
				type: 'static',
				collisionBox: { x: 2, y: 6, width: 12, height: 16 },
				depthOrigin: 90
			},
			{
				id: 'candle',
				name: 'Candle',
				src: assetNames.candle,
				type: 'animated',
				collisionBox: { x: 5, y: 10, width: 7, height: 5 },
				animationConfig: { ...frames16, frameRate: 6 },
				depthOrigin: 95
			}
		]
	};
}
