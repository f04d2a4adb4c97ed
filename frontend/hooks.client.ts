import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { installAssetPackDialogs } from '$asset-packs/dialogs/install';
import { installAssetsPage } from '$assets/browser/install';
import { installAssetPreviews } from '$assets/previews/install';
import { installCreateDialogs } from '$assets/create/install';
import { installAssetRegistry } from '$assets/registry/install';
import { installAutotiles } from '$assets/autotiles/install';
import { installEventEditorPages } from '$event-editor/install-pages';
import LazyMapEditorFrame from '$map-editor/frame/LazyMapEditorFrame.svelte';
import { createHandleError, startErrorReporting } from '$shell/boot/error-reporting';
import { installGameWiring } from '$shell/boot/game-wiring';
import { initClient } from '$shell/boot/init-client';
import { installAssetPackOpenQueue } from '$shell/pack-open/install';
import { buildSettings, publicEnv } from '$shell/boot/settings';
import PlayTestPage from '$shell/play/LazyPlayTestPage.svelte';
import { setStartupHooks } from '$shell/boot/startup-hooks';
import { installProjectPlugins } from '$shell/plugins/install';
import WebExportButton from '$shell/export/WebExportButton.svelte';
import ProjectSettingsPage from '$shell/settings/LazyProjectSettingsPage.svelte';
import { setSettingsSeams } from '$shell/settings/settings-seams';
import UpdateAvailableModal from '$shell/updates/UpdateAvailableModal.svelte';
import { initUpdates } from '$shell/updates/updates';
import { setWorkspaceSeams } from '$shell/workspace/workspace-seams';

const settings = buildSettings();

// Error reporting starts as this module loads, before the router.
startErrorReporting({ dsn: settings.sentryDsn, production: settings.production });

// The update modal and its start-up hook, before the root layout mounts.
setStartupHooks({ initUpdates, rootOverlays: [UpdateAvailableModal] });

// Every game the editor starts: crash notice, saving, map editor, event editor history.
installGameWiring();

// The project pages of the workspace.
setWorkspaceSeams({ projectSettingsPage: ProjectSettingsPage, playTestPage: PlayTestPage });
// The settings page's "Game export" section: the web export (its code loads with the first export).
setSettingsSeams({ webExportButton: WebExportButton });

// The project's plug-ins: loaded (once trusted) when a project opens; their section and page.
installProjectPlugins();

// The map routes show the map editor's frame around the game, its Events tab the event editor.
setWorkspaceSeams({ mapEditorFrame: LazyMapEditorFrame });
installEventEditorPages();

// The asset registry: uploads, the references a game loads, the asset browser's selection and
// the map-object category filter.
installAssetRegistry();
// The asset create dialogs, by kind and in the map editor's palettes.
installCreateDialogs();
// The project assets page (the Project tab's asset categories) with its detail editors.
installAssetsPage();

// Asset packs: the import and starter dialogs, and the packs the desktop host hands over.
installAssetPackDialogs();
installAssetPackOpenQueue();

// Animated portraits play under the pointer.
installAssetPreviews();

// Autotiles: the create dialog of the map editor's palette and of the asset picker.
installAutotiles();

export const init: ClientInit = () => {
	const env = publicEnv();
	return initClient({
		analytics: {
			token: env.PUBLIC_POSTHOG_PROJECT_TOKEN ?? '',
			apiHost: env.PUBLIC_POSTHOG_HOST ?? '',
			uiHost: settings.posthogUiHost
		},
		buildType: settings.buildType
	});
};

export const handleError: HandleClientError = createHandleError();
