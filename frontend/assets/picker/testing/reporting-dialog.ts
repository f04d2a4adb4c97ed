/** What the reporting dialog of the tests reports on "Create", and what it was opened with. */
export const reportingDialog: {
	all: { ids: string[]; roles: Record<string, string> | null } | null;
	id: string;
	openedWith: { hidden: boolean; showRoles: boolean } | null;
} = { all: null, id: '', openedWith: null };
