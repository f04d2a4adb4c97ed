import { buildSettings, publicEnv, type PublicEnv } from '../boot/settings';
import { sitePageUrl } from './hub-format';

/**
 * Where the hub's links and news feed point. The maker's site address is a public environment
 * value (`PUBLIC_SITE_URL` in `_app/env.js`), so one build can be pointed at another site; the
 * community chat and issue tracker are build settings. An empty address leaves its links inert
 * and its feed unrequested.
 */
export interface HubLinks {
	siteUrl: string;
	helpDocs: string | null;
	blog: string | null;
	newsFeed: string | null;
	community: string | null;
	issueTracker: string | null;
}

export interface HubEnv extends PublicEnv {
	PUBLIC_SITE_URL?: string;
}

export function hubLinks(
	env: HubEnv = publicEnv(),
	settings: { communityUrl: string; issueTrackerUrl: string } = {
		communityUrl: buildSettings().communityUrl,
		issueTrackerUrl: import.meta.env.VITE_ISSUE_TRACKER_URL ?? ''
	}
): HubLinks {
	const siteUrl = (env.PUBLIC_SITE_URL ?? '').trim();
	return {
		siteUrl,
		helpDocs: sitePageUrl(siteUrl, '/overview/'),
		blog: sitePageUrl(siteUrl, '/blog/'),
		newsFeed: sitePageUrl(siteUrl, '/news-entries'),
		community: settings.communityUrl || null,
		issueTracker: settings.issueTrackerUrl || null
	};
}
