import Phaser from 'phaser';

/** An empty scene that is always active; camera fades of the whole game leave it out. */
export class UIScene extends Phaser.Scene {
	constructor() {
		super({ key: 'UIScene' });
	}
}
