/** What the test page's pickers hold. */
export const pageValues = $state<Record<string, string | null>>({
	picture: 'cat',
	sound: null,
	gone: 'gone-id',
	hidden: 'portrait',
	walk: null,
	player: ''
});
