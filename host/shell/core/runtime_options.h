#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/scheme_response.h"

namespace qm::shell {

/// Switch that lets a WebDriver session drive the program (end-to-end tests). Without it the
/// web view never accepts automation. Every other argument is left to the host's own rules.
inline constexpr std::string_view kAutomationSwitch = "--automation";

/// How the event-loop runtime is set up for this process.
struct RuntimeOptions {
  bool automation = false;
  /// Replaces the application context's asset provider; for test hosts only.
  std::shared_ptr<const context::AssetProvider> asset_provider;
};

RuntimeOptions runtime_options_from_args(const std::vector<std::string>& args);

/// The folders of one application identifier under the user's XDG folders: the
/// application-local-data folder (projects live in it) and, apart from the projects, the web
/// view's persistent data (local storage, IndexedDB, origin-private files) and its cache.
struct AppFolders {
  std::filesystem::path app_local_data;
  std::filesystem::path web_data;
  std::filesystem::path web_cache;
};

AppFolders app_folders(const std::filesystem::path& user_data_dir,
                       const std::filesystem::path& user_cache_dir, std::string_view identifier);

/// The file in the application-local-data folder where the page keeps the theme it shows: "dark" or
/// "light". The window reads it before it first shows, so it never flashes the other theme's colour.
inline constexpr std::string_view kWindowThemeFile = "window-theme";

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

/// The background of the window and of its web view before the page paints: the page's own
/// background in the saved theme (#0d0d0d dark, #ffffff light). Nothing when no theme was saved or
/// the file holds anything else; the toolkit's own colours stay then.
std::optional<Rgb> window_background(const std::filesystem::path& app_local_data);

/// Whether a page of the window may go to `uri`: the application scheme's pages and "about:blank"
/// only. A file dropped on the window reaches the page as a drop event and never replaces the
/// editor; external links open in the system's handler, never in the window.
bool allows_top_level_navigation(std::string_view uri);

/// The three numbers of a "major.minor.patch" version; zeros for parts that are missing.
struct VersionNumbers {
  unsigned major = 0, minor = 0, patch = 0;
};
VersionNumbers version_numbers(std::string_view version);

}  // namespace qm::shell
