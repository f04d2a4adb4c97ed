#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "context/embedded_assets.h"
#include "context/permission_grant.h"
#include "context/scheme_response.h"

namespace qm::context {

/// Settings of one window. Field names follow the shell's window keys (minWidth → min_width).
struct WindowSettings {
  std::string label;
  /// A path inside the embedded front end.
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  /// False: the shell leaves file drops to the page as HTML drag-and-drop events.
  bool drag_drop_enabled = true;
  bool create = true;
};

struct SemVer {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

/// "MAJOR.MINOR.PATCH" (no pre-release or build parts); nothing when malformed.
std::optional<SemVer> parse_semver(std::string_view text);

/// The application's configuration. Field names follow the shell's configuration keys
/// (productName → product_name, contentSecurityPolicy → content_security_policy, ...).
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  /// The policy of every HTML page; the served page's script hashes are added to "script-src".
  std::string content_security_policy;
  /// Path patterns the asset scheme may serve ("$APPLOCALDATA/**", "$APPLOCALDATA").
  std::vector<std::string> asset_protocol_scope;
  std::string dev_server_url;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  /// Plug-in settings by plug-in name; here only "updater" (`endpoints`, `pubkey`).
  nlohmann::json plugins = nlohmann::json::object();
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// An 8-bit RGBA image, rows top to bottom.
struct Icon {
  static constexpr int kSize = 32;
  int width = kSize;
  int height = kSize;
  std::vector<std::uint8_t> rgba;
};

/// What the shell starts from; built once by `build_app_context`.
struct AppContext {
  AppConfig config;
  PackageInfo package_info;
  /// The icon of every window without one of its own (32 x 32).
  Icon default_window_icon;
  /// Serves the embedded front end on the application scheme.
  std::shared_ptr<const AssetProvider> assets;
  /// What the front end may invoke; checked on every plug-in call.
  PermissionGrant permission_grant;
};

/// The content security policy of the pages, from the compiled-in settings.
std::string build_content_security_policy();

/// `policy` with `hashes` added after the configured sources of its "script-src" directive.
std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string_view>& hashes);

/// The default window icon: a white ghost with dark eyes and pink cheeks on a dark square with
/// transparent corners.
Icon make_default_window_icon();

/// Builds the whole context. A malformed compiled-in value (the version, the development
/// server's URL) throws, which start-up turns into exit code 101.
AppContext build_app_context(const EmbeddedAssetTable& assets);

}  // namespace qm::context
