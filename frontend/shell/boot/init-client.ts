import { getShellAppVersion } from '../shell-bridge';
import { registerSuperProperties, startAnalytics, type AnalyticsSettings } from './analytics';
import { startupHooks } from './startup-hooks';

export interface InitClientDeps {
	analytics: AnalyticsSettings;
	buildType: string;
	startAssetPackListener?: () => Promise<void>;
	startAnalytics?: (settings: AnalyticsSettings) => boolean;
	appVersion?: () => Promise<string | null>;
	register?: typeof registerSuperProperties;
}

/**
 * The router's start-up hook: starts the asset-pack listener (not awaited), analytics, and
 * registers the build type and application version on every later analytics event.
 */
export async function initClient(deps: InitClientDeps): Promise<void> {
	const listen = deps.startAssetPackListener ?? startupHooks.assetPackOpenListener;
	listen().catch((error) => console.error('[boot] asset-pack listener failed:', error));

	(deps.startAnalytics ?? startAnalytics)(deps.analytics);

	let version: string | null = null;
	try {
		version = await (deps.appVersion ?? getShellAppVersion)();
	} catch (error) {
		console.warn('[boot] application version unavailable:', error);
	}
	(deps.register ?? registerSuperProperties)({ build_type: deps.buildType, app_version: version });
}
