import { describe, expect, it } from 'vitest';
import { mapObjectFrameConfig } from './map-object-frames';

describe('mapObjectFrameConfig', () => {
	it.each([
		['no configuration: the defaults', undefined, [16, 16, 0, 0, 4]],
		[
			'a full configuration as it stands',
			{ frameWidth: 24, frameHeight: 32, frameRate: 6, margin: 1, spacing: 2 },
			[24, 32, 1, 2, 6]
		],
		[
			'frame sizes of 0 or below count as missing',
			{ frameWidth: 0, frameHeight: -8, frameRate: 6, margin: 0, spacing: 0 },
			[16, 16, 0, 0, 6]
		],
		[
			'a configuration without a rate plays at 8',
			{ frameWidth: 8, frameHeight: 8, frameRate: 0, margin: 0, spacing: 0 },
			[8, 8, 0, 0, 8]
		],
		['missing values of a partial configuration', { frameWidth: 20 }, [20, 16, 0, 0, 8]]
	])('%s', (_name, animationConfig, [frameWidth, frameHeight, margin, spacing, frameRate]) => {
		expect(mapObjectFrameConfig({ animationConfig: animationConfig as never })).toEqual({
			frameWidth,
			frameHeight,
			margin,
			spacing,
			frameRate
		});
	});
});
