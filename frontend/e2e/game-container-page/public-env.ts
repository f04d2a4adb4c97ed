// The page's public environment values: none (not the standalone player build).
export const env: Record<string, string | undefined> = {};
