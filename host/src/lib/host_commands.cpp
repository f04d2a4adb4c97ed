/*
 * Connects the shell to the application's own queue of pack paths. During set-up the queue is
 * filled once the updater is registered, the page's command drains it, and a second launch
 * bypasses it by emitting an event at once. The updater factory is a process-wide slot read during
 * set-up, so a replacement must be installed before that.
 */
#include "lib/host_commands.h"

#include <cstdio>

#include "core/fs_ops.h"
#include "core/plugins.h"
#include "lib/pending_qmpack_paths.h"
#include "lib/qmpack_paths.h"

namespace qm::host {

bool invoke_handler(shell::App& app, shell::Invoke& call) {
  // False leaves the command to others; true means it was answered here, be it by a rejection.
  if (call.command() != kTakePendingQmpackPaths) return false;
  auto* pending = app.try_state<PendingQmpackPaths>();
  if (!pending) {
    call.reject("state not managed for field `pending` on command `take_pending_qmpack_paths`");
    return true;
  }
  call.resolve(shell::Json(pending->take()));
  return true;
}

namespace {
UpdaterFactory& updater_factory() {
  static UpdaterFactory factory;
  return factory;
}
}  // namespace

void set_updater_factory(UpdaterFactory factory) { updater_factory() = std::move(factory); }

std::optional<std::string> setup_host(shell::App& app, std::vector<std::string> startup_paths) {
  // An empty slot selects the configured updater.
  auto updater =
      updater_factory() ? updater_factory()(app.context()) : shell::make_updater_plugin(app.context());
  // Leaving here skips both the sweep and the queueing below.
  if (!updater.plugin) return updater.error;
  app.add_plugin(std::move(updater.plugin));
  // Writes cut short by a crash or a kill leave hidden temporary files in the projects: swept
  // off the main thread, once per start.
  if (const auto data = app.scope_dirs().app_local_data; !data.empty())
    app.run_on_worker([projects = data / "projects"] {
      if (const auto removed = shell::fsops::remove_stale_temporary_files(projects))
        std::fprintf(stderr, "[host] removed %zu stale temporary files\n", removed);
    });
  if (!startup_paths.empty()) {
    if (auto* pending = app.try_state<PendingQmpackPaths>()) pending->append(startup_paths);
  }
  return std::nullopt;
}

void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string&) {
  // Entry 0 is the program path.
  const auto paths = collect_qmpack_paths(args, 1);
  if (paths.empty()) return;
  app.emit(kQmpackOpenRequest, shell::Json(paths));
}

}  // namespace qm::host
