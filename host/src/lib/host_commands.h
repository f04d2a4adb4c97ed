#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/plugins.h"

namespace qm::host {

inline constexpr const char* kTakePendingQmpackPaths = "take_pending_qmpack_paths";
inline constexpr const char* kQmpackOpenRequest = "qmpack-open-request";

/// The application's own commands: answers "take_pending_qmpack_paths" (any arguments ignored)
/// with the pending paths as a JSON array of strings; any other name is left unhandled.
bool invoke_handler(shell::App& app, shell::Invoke& call);

/// Makes the updater plug-in from the application context. The program uses the configured
/// settings (`shell::make_updater_plugin`); a test host replaces it before start-up.
using UpdaterFactory = std::function<shell::UpdaterPluginResult(const context::AppContext&)>;
void set_updater_factory(UpdaterFactory factory);

/// The setup hook: registers the updater plug-in, then queues this launch's asset-pack paths.
/// Returns the updater's error instead (the paths are then dropped).
std::optional<std::string> setup_host(shell::App& app, std::vector<std::string> startup_paths);

/// A second launch's arguments arrived: emits "qmpack-open-request" with its asset-pack paths,
/// or nothing when none qualifies. The working directory is not used.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace qm::host
