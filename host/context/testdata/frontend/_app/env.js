export const env={"PUBLIC_POSTHOG_HOST":""}
