/*
 * Builds the grant that lists which plug-in commands the main window may call and which paths some
 * of them may touch. A fixed table is expanded into one entry per command under a
 * "plugin:name|command" key. Path scopes are stored separately, and the entries for opening files
 * refer to them by identifier. The window pattern helpers check a pattern's syntax and match it
 * against a window label.
 */
#include "context/permission_grant.h"

#include <fnmatch.h>

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace qm::context {
namespace {

// The initializer_list does not own its strings' array. The arrays last because kAllowed is a
// namespace-scope constant initialised in place; a list filled from a temporary would be left
// dangling.
struct PluginCommands {
  const char* plugin;
  std::initializer_list<const char*> commands;
};

// The front end's allowed commands, by plug-in. `shell_version` is the query of the shell's own
// version. The window plug-in gets its queries and the maximise toggle only, and the web view
// plug-in four queries: nothing that moves, resizes, closes, creates or restyles a window.
const PluginCommands kAllowed[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
      "shell_version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file", "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file",
      "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "stat", "write", "write_file",
      "write_web_export", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_path"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"cancel", "check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
};

// Has no wildcard, so it matches the label "main" and nothing else.
constexpr const char* kMainWindowPattern = "main";

Scope home_and_app_data() { return {{{"$APPLOCALDATA/**"}, {"$APPLOCALDATA"}, {"$HOME/**"}, {"$HOME"}}, {}}; }

}  // namespace

// Throws std::invalid_argument for an empty pattern, a trailing backslash or a set without its
// closing bracket, and returns normally otherwise.
void validate_window_pattern(std::string_view pattern) {
  if (pattern.empty()) throw std::invalid_argument("empty window pattern");
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      // Steps over the escaped character, so "\[" does not open a set.
      if (++i == pattern.size()) throw std::invalid_argument("window pattern ends in an escape");
    } else if (pattern[i] == '[') {
      // Example: in "[!]a]" the search skips "!" and the first "]", then finds the closing bracket
      // at index 4. In "[]" the only bracket counts as a member, so the set is unterminated.
      std::size_t close = i + 1;
      if (close < pattern.size() && (pattern[close] == '!' || pattern[close] == '^')) ++close;
      if (close < pattern.size() && pattern[close] == ']') ++close;  // "]" first is a member
      close = pattern.find(']', close);
      if (close == std::string_view::npos) throw std::invalid_argument("unterminated set in window pattern");
      i = close;
    }
  }
}

// fnmatch needs NUL-terminated text, hence the copies. With no flags set, "*" also matches "/" and
// a leading dot. Any non-zero result, an error included, counts as no match.
bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  return ::fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

PermissionGrant build_permission_grant() {
  PermissionGrant grant;
  // Checked before any entry is made, so a malformed constant throws instead of producing a grant.
  validate_window_pattern(kMainWindowPattern);
  for (const auto& [plugin, commands] : kAllowed) {
    for (const char* command : commands) {
      GrantEntry entry{{kMainWindowPattern}, {}, GrantOrigin::local, std::nullopt};
      // For example "plugin:fs|stat". The comparisons below need this exact spelling, or the two
      // open commands would get no scope identifier.
      const std::string key = std::string("plugin:") + plugin + "|" + command;
      if (key == "plugin:shell|open") entry.scope = kShellOpenScope;
      if (key == "plugin:opener|open_path") entry.scope = kOpenerOpenPathScope;
      // The first use of a key creates its list. The table repeats no command within a plug-in, so
      // each list ends up with one entry.
      grant.allowed[key].push_back(std::move(entry));
    }
  }
  // Stored under the same identifiers that the entries above carry; the two must stay in step.
  grant.command_scopes[kShellOpenScope] = home_and_app_data();
  // Narrower than the shell scope: the home folder only, without the application data folder.
  grant.command_scopes[kOpenerOpenPathScope] = {{{"$HOME/**"}, {"$HOME"}}, {}};
  // Filed under the plug-in's name, because the "fs" entries carry no scope identifier of their
  // own.
  grant.global_scopes["fs"] = home_and_app_data();
  return grant;
}

}  // namespace qm::context
