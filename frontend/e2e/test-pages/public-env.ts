/** The test pages run as the editor does: no public environment values. */
export const env: Record<string, string | undefined> = {};
