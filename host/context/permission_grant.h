#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::context {

/// One scope entry: {"path": <pattern>}, where the pattern may start with "$APPLOCALDATA" or
/// "$HOME" and may end in "/**" (anything below the folder).
struct ScopeEntry {
  std::string path;
  bool operator==(const ScopeEntry&) const = default;
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
  bool operator==(const Scope&) const = default;
};

/// Which pages an entry admits. Only pages the shell serves itself are ever granted anything.
enum class GrantOrigin { local };

/// One grant of a command: the windows and web views it applies to, the pages it admits and,
/// for scoped commands, the number of its command scope.
struct GrantEntry {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  GrantOrigin origin = GrantOrigin::local;
  std::optional<std::uint64_t> scope;
  bool operator==(const GrantEntry&) const = default;
};

/// The compiled-in, fully resolved grant. Command keys read "plugin:<plug-in>|<command>".
struct PermissionGrant {
  std::map<std::string, std::vector<GrantEntry>> allowed;
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  /// Per plug-in name; applies to every command of that plug-in.
  std::map<std::string, Scope> global_scopes;
};

inline constexpr std::uint64_t kShellOpenScope = 1;
inline constexpr std::uint64_t kOpenerOpenPathScope = 2;

/// Window-label glob: "*" any run, "?" one byte, "[...]" a set. Throws std::invalid_argument
/// for a pattern that does not parse (empty, or an unterminated set).
void validate_window_pattern(std::string_view pattern);
/// Matches a window label against a validated pattern.
bool window_pattern_matches(std::string_view pattern, std::string_view label);

/// Builds the grant of the front end. Throws when a window pattern does not parse.
PermissionGrant build_permission_grant();

}  // namespace qm::context
