#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "context/app_settings.h"
#include "core/app.h"
#include "core/minisign.h"
#include "core/plugins.h"
#include "core/update_manifest.h"

namespace qm::shell {

/// The path every update endpoint must have.
inline constexpr std::string_view kUpdaterEndpointPath = "/api/qm-maker/updater";

/// The updater's settings once checked: where to ask for updates and the key that verifies
/// the signature of a downloaded package.
struct UpdaterSettings {
  std::string endpoint;
  MinisignPublicKey public_key;
};

/// Checks the `updater` plug-in settings: `endpoints` is an array of exactly one https URL
/// (with a host, no user information or fragment) whose path is "/api/qm-maker/updater";
/// `pubkey` is the base64 of a two-line minisign public-key file. On failure returns nothing
/// and says why in `error`.
std::optional<UpdaterSettings> parse_updater_settings(const Json& settings, std::string& error);

/// What the updater plug-in needs beyond its settings.
struct UpdaterOptions {
  /// Whether the update service is asked at all. Off in the default build: `check` then answers
  /// "no update" and nothing leaves the program.
  bool requests_enabled = false;
  /// The running version, compared with the service's answer.
  std::string current_version;
  /// The install tree an update replaces (the running program's folder).
  std::filesystem::path install_dir;
  /// Where packages are downloaded to: the program's own cache folder (`update_download_dir`).
  /// Each download gets a folder of its own there, locked while this program holds it; the
  /// plug-in removes the folders nobody holds (a killed program's) when it is made.
  std::filesystem::path download_dir;
  /// Certificates trusted instead of the system's; empty for the system's.
  std::string ca_file;
  /// The cap of a download whose size the update service did not announce (or announced as 0).
  std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;
  /// The longest one download may take as a whole.
  long download_timeout_seconds = context::settings::kUpdaterDownloadTimeoutSeconds;
};

/// The program's own folder for downloaded update packages: "<cache>/<identifier>/updates",
/// where <cache> is `$XDG_CACHE_HOME` when it is absolute, else "~/.cache". Empty without either.
std::filesystem::path update_download_dir(std::string_view identifier);

/// Removes the package folders in `dir` that no running program holds: left behind by a program
/// that was killed while it held one. Returns how many it removed.
std::size_t remove_stale_update_downloads(const std::filesystem::path& dir);

/// The event the download reports its progress with: {event: "Started", data: {contentLength?}},
/// {event: "Progress", data: {chunkLength}}, then {event: "Finished", data: {}}.
inline constexpr const char* kUpdaterDownloadEvent = "updater-download";

/// The updater plug-in: "check" asks the update service for a newer version; "download" fetches
/// and verifies its package; "install" puts a verified package in place; "download_and_install"
/// does both; "cancel" stops a running download or install (answers whether one ran). All
/// network and file work runs on worker threads; when the event loop ends, a running download
/// is cancelled, so closing the window never waits for it.
class UpdaterPlugin final : public Plugin {
 public:
  UpdaterPlugin(UpdaterSettings settings, UpdaterOptions options);
  ~UpdaterPlugin() override;
  std::string_view name() const override { return "updater"; }
  void setup(App& app) override;
  bool handle(App& app, Invoke& call) override;
  const UpdaterSettings& settings() const noexcept { return settings_; }
  const UpdaterOptions& options() const noexcept { return options_; }

  struct State;

 private:
  UpdaterSettings settings_;
  UpdaterOptions options_;
  std::shared_ptr<State> state_;
};

/// The updater with explicit options (tests, and hosts that configure their own).
UpdaterPluginResult make_updater_plugin(const context::AppContext& context, UpdaterOptions options);

}  // namespace qm::shell
