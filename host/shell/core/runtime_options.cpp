#include "core/runtime_options.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "core/asset_protocol.h"

namespace qm::shell {

RuntimeOptions runtime_options_from_args(const std::vector<std::string>& args) {
  RuntimeOptions options;
  // The program path is never a switch.
  options.automation =
      args.size() > 1 && std::find(args.begin() + 1, args.end(), kAutomationSwitch) != args.end();
  return options;
}

AppFolders app_folders(const std::filesystem::path& user_data_dir,
                       const std::filesystem::path& user_cache_dir, std::string_view identifier) {
  AppFolders folders;
  folders.app_local_data = user_data_dir / identifier;
  folders.web_data = folders.app_local_data / "webdata";
  folders.web_cache = user_cache_dir / identifier / "webcache";
  return folders;
}

std::optional<Rgb> window_background(const std::filesystem::path& app_local_data) {
  std::ifstream file(app_local_data / kWindowThemeFile, std::ios::binary);
  if (!file) return std::nullopt;
  // A few bytes are enough: anything longer is not one of the two words.
  char buffer[16] = {};
  file.read(buffer, sizeof buffer);
  std::string_view text(buffer, static_cast<std::size_t>(file.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  if (text == "dark") return Rgb{0x0d, 0x0d, 0x0d};
  if (text == "light") return Rgb{0xff, 0xff, 0xff};
  return std::nullopt;
}

bool allows_top_level_navigation(std::string_view uri) {
  // Only the application's own pages: anything else (a web page, a local file, the asset scheme)
  // would either replace the editor or run foreign content in the window that holds the bridge.
  const std::string origin(kAppOrigin);
  // The byte path answers fetch() only: a form posted there would hand WebKit a body it cannot read.
  if (uri.starts_with(origin + "/__bridge/")) return false;
  if (uri == origin || uri.starts_with(origin + "/") || uri.starts_with(origin + "?") ||
      uri.starts_with(origin + "#"))
    return true;
  return uri == "about:blank" || uri == "about:srcdoc";
}

VersionNumbers version_numbers(std::string_view version) {
  unsigned parts[3] = {0, 0, 0};
  for (unsigned& part : parts) {
    const auto end = version.find('.');
    const std::string_view piece = version.substr(0, end);
    std::from_chars(piece.data(), piece.data() + piece.size(), part);
    if (end == std::string_view::npos) break;
    version.remove_prefix(end + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace qm::shell
