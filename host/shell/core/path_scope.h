#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

/// The folders that scope patterns may name: "$APPLOCALDATA" and "$HOME".
struct ScopeDirs {
  std::filesystem::path app_local_data;
  std::filesystem::path home;
};

/// The folders of this user: "$HOME" is `HOME` (or the password database's home when `HOME` is
/// unset or relative); "$APPLOCALDATA" is `XDG_DATA_HOME` (when absolute, else "$HOME/.local/share")
/// followed by the identifier.
ScopeDirs scope_dirs_from_environment(std::string_view identifier);

/// A path pattern with its variable expanded: the folder itself, or (with "/**") anything below it.
struct PathPattern {
  std::filesystem::path base;
  bool below = false;
};

/// Expands "$APPLOCALDATA", "$HOME" or an absolute folder, optionally followed by "/**".
/// Returns nothing for other forms (relative paths, other variables, other wildcards).
std::optional<PathPattern> parse_path_pattern(std::string_view pattern, const ScopeDirs& dirs);

/// The path a scope check compares: absolute paths only, "." and ".." resolved, and the
/// symbolic links of the part that exists resolved. Nothing for relative or empty paths.
std::optional<std::filesystem::path> resolve_for_scope(std::string_view path);

/// Whole path components are compared: "/home/u2" is not inside "/home/u".
bool pattern_matches(const PathPattern& pattern, const std::filesystem::path& resolved);

/// A scope: a path is allowed when some allow pattern matches it and no deny pattern does.
class PathScope {
 public:
  PathScope() = default;
  PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
            const ScopeDirs& dirs);

  bool allows(std::string_view path) const;
  bool empty() const noexcept { return allow_.empty(); }
  /// Allows one more path, already resolved, exactly (not what lies below it); deny patterns
  /// still win.
  void allow_exactly(const std::filesystem::path& resolved) { allow_.push_back({resolved, false}); }

 private:
  std::vector<PathPattern> allow_;
  std::vector<PathPattern> deny_;
};

/// True when `path` is the home folder, the application-local-data folder, or a folder above
/// either: removing or renaming it would take the user's files with it.
bool is_protected_folder(std::string_view path, const ScopeDirs& dirs);

}  // namespace qm::shell
