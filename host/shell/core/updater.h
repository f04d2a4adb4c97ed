#pragma once

#include <optional>
#include <string>

#include "core/app.h"
#include "core/minisign.h"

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

/// The updater plug-in. Checking, downloading and installing updates are not offered yet: it
/// answers no command.
class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterSettings settings) : settings_(std::move(settings)) {}
  std::string_view name() const override { return "updater"; }
  const UpdaterSettings& settings() const noexcept { return settings_; }

 private:
  UpdaterSettings settings_;
};

}  // namespace qm::shell
