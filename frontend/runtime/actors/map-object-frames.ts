import { defaultFrameConfig, type MapObjectDefinition } from '$model/story';

/**
 * The frame values of an animated map object: its `animationConfig`, each missing value from
 * `defaultFrameConfig`. A frame size that is not above 0 counts as missing: the framework would
 * cut a sheet with frames 0 pixels wide into frames without end and never finish loading. The
 * rate is 8 when the configuration lacks one, and the default 4 when there is no configuration.
 * The loading scene and the on-demand loader both cut sheets with these values.
 */
export function mapObjectFrameConfig(definition: Pick<MapObjectDefinition, 'animationConfig'>) {
	const config = definition.animationConfig;
	const value = (key: keyof typeof defaultFrameConfig) => {
		const v = config?.[key];
		return typeof v === 'number' && v > 0 ? v : defaultFrameConfig[key];
	};
	return {
		frameWidth: value('frameWidth'),
		frameHeight: value('frameHeight'),
		margin: config?.margin ?? defaultFrameConfig.margin,
		spacing: config?.spacing ?? defaultFrameConfig.spacing,
		frameRate: config ? (config.frameRate > 0 ? config.frameRate : 8) : defaultFrameConfig.frameRate
	};
}
