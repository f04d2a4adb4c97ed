/** Slug of a plug-in or plug-in action name: "My Cool: Plugin!" gives "my-cool-plugin". */
export function pluginSlug(text: string): string {
	return String(text ?? '')
		.toLowerCase()
		.replace(/\s+/g, '-')
		.replace(/:/g, '-')
		.replace(/[^a-z0-9_-]/g, '')
		.replace(/-+/g, '-')
		.replace(/^-/, '')
		.replace(/-$/, '');
}

/** Whether an action type is a plug-in's ("plugin:<plugin-slug>:<action-slug>"). */
export function isPluginActionType(type: unknown): type is string {
	return typeof type === 'string' && type.startsWith('plugin:');
}

/** The action type of a plug-in action. */
export function pluginActionType(pluginName: string, actionName: string): string {
	return `plugin:${pluginSlug(pluginName)}:${pluginSlug(actionName)}`;
}
