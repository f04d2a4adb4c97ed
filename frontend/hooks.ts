import type { Reroute } from '@sveltejs/kit';
import { rerouteIndexHtml } from '$shell/boot/reroute';

export const reroute: Reroute = ({ url }) => rerouteIndexHtml(url.pathname);
