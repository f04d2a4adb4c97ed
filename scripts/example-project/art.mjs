// The example project's art, drawn here as palette rows and simple patterns.
import { canvas, drawRows, encodePng, encodeWav, fillRect, rgba, setPixel } from '../lib/pixels.mjs';

const palette = {
	k: rgba('#1a1423'),
	g: rgba('#3b3447'),
	G: rgba('#5a5266'),
	w: rgba('#e8e0d0'),
	W: rgba('#b8ae9c'),
	r: rgba('#8c1f28'),
	R: rgba('#5e141b'),
	y: rgba('#f2c14e'),
	o: rgba('#d9822b'),
	b: rgba('#6b4226'),
	B: rgba('#4a2c19'),
	h: rgba('#2e2a24'),
	s: rgba('#e0b090'),
	c: rgba('#3d5a80'),
	C: rgba('#27405e'),
	p: rgba('#c9eef0d0'),
	P: rgba('#7fbcc2c0'),
	e: rgba('#10202a'),
	n: rgba('#2f4a2a'),
	N: rgba('#3f6b35'),
	d: rgba('#6e5a44'),
	D: rgba('#54432f')
};

/** A repeatable speckle so tiles do not look flat; the same every build. */
function speckle(c, x0, y0, base, dots, seed) {
	fillRect(c, x0, y0, 16, 16, base);
	let s = seed;
	for (let i = 0; i < 14; i++) {
		s = (s * 1103515245 + 12345) & 0x7fffffff;
		setPixel(c, x0 + (s % 16), y0 + ((s >> 8) % 16), dots);
	}
}

const gravestone = [
	'................',
	'.....GGGGGG.....',
	'....GGGGGGGG....',
	'...GGGgggGGGG...',
	'...GGGGgGGGGG...',
	'...GGgggggGGG...',
	'...GGGGgGGGGG...',
	'...GGGGgGGGGG...',
	'...GGGGGGGGGG...',
	'...GGGGGGGGGG...',
	'...GGGGGGGGGG...',
	'...gggggggggg...',
	'..nDDDDDDDDDDn..',
	'..DdDDdDDDdDDD..',
	'................',
	'................'
];

/** Crypt tiles, 4 × 2 tiles of 16 px: floor, wall, grass, path / gravestone, void, rug, rug edge. */
function cryptTiles() {
	const c = canvas(64, 32);
	speckle(c, 0, 0, palette.g, palette.G, 7);
	for (let x = 0; x < 16; x++) setPixel(c, x, 15, palette.k);
	// wall: dark bricks
	fillRect(c, 16, 0, 16, 16, palette.k);
	for (let row = 0; row < 4; row++) {
		const y = row * 4;
		const offset = row % 2 ? 4 : 0;
		for (let bx = -8; bx < 16; bx += 8)
			fillRect(c, 16 + Math.max(0, bx + offset), y, Math.min(7, 16 - Math.max(0, bx + offset)), 3, palette.g);
	}
	speckle(c, 32, 0, palette.N, palette.n, 11);
	speckle(c, 48, 0, palette.d, palette.D, 23);
	speckle(c, 0, 16, palette.N, palette.n, 31);
	drawRows(c, gravestone, palette, 0, 16);
	fillRect(c, 16, 16, 16, 16, palette.k);
	fillRect(c, 32, 16, 16, 16, palette.r);
	for (let i = 2; i < 14; i += 3) setPixel(c, 32 + i, 16 + i, palette.R);
	fillRect(c, 48, 16, 16, 16, palette.r);
	fillRect(c, 48, 16, 16, 2, palette.y);
	fillRect(c, 48, 30, 16, 2, palette.y);
	return c;
}

const playerDown = [
	[
		'................',
		'.....hhhhhh.....',
		'....hhhhhhhh....',
		'....hssssssh....',
		'....ssksskss....',
		'....ssssssss....',
		'.....ssrrss.....',
		'....cccccccc....',
		'...cccCccCccc...',
		'...sccCccCccs...',
		'....cccccccc....',
		'....CCCCCCCC....',
		'....CC....CC....',
		'....hh....CC....',
		'..........hh....',
		'................'
	],
	[
		'................',
		'.....hhhhhh.....',
		'....hhhhhhhh....',
		'....hssssssh....',
		'....ssksskss....',
		'....ssssssss....',
		'.....ssrrss.....',
		'....cccccccc....',
		'...cccCccCccc...',
		'...sccCccCccs...',
		'....cccccccc....',
		'....CCCCCCCC....',
		'....CC....CC....',
		'....CC....hh....',
		'....hh..........',
		'................'
	]
];

const playerIdle = [
	playerDown[0].map((row, i) => (i > 12 ? '....hh....hh....'.padEnd(16, '.') : row)),
	playerDown[0]
];
playerIdle[0][14] = '................';
playerIdle[1] = playerIdle[0].map((row, i) => (i === 4 ? '....ssssssss....' : row)); // blink

const ghost = [
	'................',
	'.....pppppp.....',
	'....pppppppp....',
	'...ppeppppepp...',
	'...ppeppppepp...',
	'...pppppppppp...',
	'...ppppeeppppp..',
	'...pppppppppp...',
	'..pppppppppppp..',
	'..pPpppppppppP..',
	'..pppppppppppp..',
	'..ppPpppppPppp..',
	'..pp.pPpp.pPpp..',
	'..p...pp...pp...',
	'................',
	'................'
];

/** Two frames side by side; the second shifted by `lift` pixels up. */
function strip(frames, lift = 0) {
	const c = canvas(16 * frames.length, 16);
	frames.forEach((rows, i) => drawRows(c, rows, palette, i * 16, i % 2 ? -lift : 0));
	return c;
}

const coffinRows = [
	'....BBBBBBBB....',
	'...BbbbbbbbbB...',
	'..BbbbbbbbbbbB..',
	'..BbbbbwwbbbbB..',
	'..BbbbbwwbbbbB..',
	'..BbbwwwwwwbbB..',
	'..BbbwwwwwwbbB..',
	'..BbbbbwwbbbbB..',
	'..BbbbbwwbbbbB..',
	'..BbbbbwwbbbbB..',
	'..BbbbbbbbbbbB..',
	'..BbbbbbbbbbbB..',
	'...BbbbbbbbbB...',
	'...BbbbbbbbbB...',
	'...BbbbbbbbbB...',
	'....BbbbbbbB....',
	'....BbbbbbbB....',
	'.....BBBBBB.....'
];

function coffin() {
	const c = canvas(16, 24);
	drawRows(c, coffinRows, palette, 0, 3);
	return c;
}

const candleFrames = [
	['.......y........', '......yoy.......', '......yyy.......', '.......o........'],
	['........y.......', '.......yoy......', '.......yy.......', '.......o........']
].map((flame) => [
	'................',
	'................',
	...flame,
	'.......k........',
	'......www.......',
	'......wWw.......',
	'......www.......',
	'......wWw.......',
	'......www.......',
	'......wWw.......',
	'.....GGGGG......',
	'....GgggggG.....',
	'................'
]);

/** A 32 × 32 face: the 16-pixel sprite's head drawn twice as large. */
function portrait(rows, frames = 1, blinkRow = -1) {
	const c = canvas(32 * frames, 32);
	for (let f = 0; f < frames; f++) {
		fillRect(c, f * 32, 0, 32, 32, palette.k);
		const face = rows.slice(0, 8).map((row, i) => (f === 1 && i === blinkRow ? row.replace(/e/g, 'p') : row));
		drawRows(c, face, palette, f * 32, 4, 2);
		drawRows(c, rows.slice(8, 12), palette, f * 32, 20, 2);
	}
	return c;
}

function heartbeat() {
	const rate = 8000;
	const samples = [];
	for (let i = 0; i < rate * 0.9; i++) {
		const t = i / rate;
		const beat = (start) =>
			t > start ? Math.exp(-(t - start) * 18) * Math.sin(2 * Math.PI * 55 * (t - start)) : 0;
		samples.push(0.9 * (beat(0) + 0.7 * beat(0.28)));
	}
	return encodeWav(samples, rate);
}

function blip() {
	const rate = 8000;
	const samples = [];
	for (let i = 0; i < rate * 0.04; i++)
		samples.push((Math.floor((i * 660 * 2) / rate) % 2 ? 0.25 : -0.25) * (1 - i / (rate * 0.04)));
	return encodeWav(samples, rate);
}

/** Every asset file of the project, by file name in `assets/`. */
export function drawAssets(names) {
	return {
		[names.tileset]: encodePng(cryptTiles()),
		[names.playerWalk]: encodePng(strip(playerDown)),
		[names.playerIdle]: encodePng(strip(playerIdle)),
		[names.ghost]: encodePng(strip([ghost, ghost], 1)),
		[names.coffin]: encodePng(coffin()),
		[names.candle]: encodePng(strip(candleFrames)),
		[names.playerPortrait]: encodePng(portrait(playerDown[0])),
		[names.ghostPortrait]: encodePng(portrait(ghost, 2, 3)),
		[names.heartbeat]: heartbeat(),
		[names.blip]: blip()
	};
}
