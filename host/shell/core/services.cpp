/*
 * Escapes absolute paths into file URIs and builds the core and the service plug-in lists, each in
 * a fixed order, from one factory per plug-in.
 */
#include "core/services.h"

#include "core/plugins.h"
#include "core/service_plugins.h"

namespace qm::shell {

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : absolute_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // The high half comes first: byte 0xC3 gives index 12 and then 3, so "%C3". The loop reads
      // bytes as unsigned, since a negative char would index before the table.
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_app_plugin());
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_path_plugin());
  return plugins;
}

std::vector<std::unique_ptr<Plugin>> make_service_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_fs_plugin());
  plugins.push_back(make_dialog_plugin());
  plugins.push_back(make_shell_plugin());
  plugins.push_back(make_process_plugin());
  return plugins;
}

}  // namespace qm::shell
