/** Which character an assets address names: ".../project-assets/player", ".../npcs" or ".../npcs/<id>". */
export type CharacterRoute =
	{ kind: 'player' } | { kind: 'npcs' } | { kind: 'npc'; id: string } | { kind: 'other' };

export function characterRoute(pathname: string): CharacterRoute {
	const segments = pathname.split('/').filter(Boolean);
	const at = segments.indexOf('project-assets');
	if (at < 0) return { kind: 'other' };
	const [category, id] = segments.slice(at + 1);
	if (category === 'player') return { kind: 'player' };
	if (category !== 'npcs') return { kind: 'other' };
	if (!id) return { kind: 'npcs' };
	try {
		return { kind: 'npc', id: decodeURIComponent(id) };
	} catch {
		return { kind: 'npcs' };
	}
}
