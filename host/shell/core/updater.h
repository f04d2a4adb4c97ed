#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/minisign.h"
#include "core/plugins.h"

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
  /// Where packages are downloaded to (a private folder is made inside).
  std::filesystem::path download_dir;
  /// Certificates trusted instead of the system's; empty for the system's.
  std::string ca_file;
};

/// The event the download reports its progress with: {event: "Started", data: {contentLength?}},
/// {event: "Progress", data: {chunkLength}}, then {event: "Finished", data: {}}.
inline constexpr const char* kUpdaterDownloadEvent = "updater-download";

/// The updater plug-in: "check" asks the update service for a newer version; "download" fetches
/// and verifies its package; "install" puts a verified package in place; "download_and_install"
/// does both. All network and file work runs on worker threads.
class UpdaterPlugin final : public Plugin {
 public:
  UpdaterPlugin(UpdaterSettings settings, UpdaterOptions options);
  ~UpdaterPlugin() override;
  std::string_view name() const override { return "updater"; }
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
