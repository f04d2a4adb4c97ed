/**
 * The player page only runs in the standalone player build; under the editor build its route
 * leads back to the start page. Gives the redirect target, or null to stay.
 */
export function standaloneRedirectTarget(pathname: string): string | null {
	return pathname.includes('standalone-game-container') ? '/' : null;
}
