// The editor is a client-only single-page app: no server rendering, no prerendering.
export const ssr = false;
export const prerender = false;
