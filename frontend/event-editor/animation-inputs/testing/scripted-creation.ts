/** What the scripted picker of the tests reports when its "Create" button is pressed. */
import type { AnimationRoleSet } from '../animation-owners';

export const scriptedCreation: { ids: string[]; roleSet: AnimationRoleSet | null } = {
	ids: [],
	roleSet: null
};
