/*
 * Decides whether a path falls within a scope of allow and deny patterns. Patterns are expanded
 * from the user's folders and resolved when a `PathScope` is built; a queried path goes through
 * the same `resolve_for_scope` on each check, so both sides are compared in the same form. A path
 * that cannot be resolved is not allowed. The protected-folder test uses the same component
 * comparison in the opposite direction.
 */
#include "core/path_scope.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace qm::shell {
namespace fs = std::filesystem;
namespace {

/// `inner` lies at or below `outer`, comparing whole components.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path strip_trailing_separator(fs::path path) {
  // "/a/" has an empty file name and its parent is "/a"; the root also has none but must stay as
  // it is.
  return path.has_filename() || path == path.root_path() ? path : path.parent_path();
}

fs::path resolved_dir(const fs::path& dir) {
  if (auto resolved = resolve_for_scope(dir.string())) return *resolved;
  // A folder that cannot be resolved is kept as written, so it can still be compared.
  return dir;
}

fs::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path path(value);
  // A relative value counts as unset, which lets the callers fall back.
  return path.is_absolute() ? path : fs::path();
}

fs::path home_from_password_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` answers -1 when the system states no size, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with `found` null, so both are tested. The entry's strings
  // lie in `buffer`, and the path below copies what it needs before that is freed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  fs::path home(found->pw_dir);
  return home.is_absolute() ? home : fs::path();
}

}  // namespace

ScopeDirs scope_dirs_from_environment(std::string_view identifier) {
  ScopeDirs dirs;
  dirs.home = absolute_env("HOME");
  if (dirs.home.empty()) dirs.home = home_from_password_database();
  fs::path data_home = absolute_env("XDG_DATA_HOME");
  if (data_home.empty() && !dirs.home.empty()) data_home = dirs.home / ".local/share";
  if (!data_home.empty() && !identifier.empty()) dirs.app_local_data = data_home / identifier;
  return dirs;
}

std::optional<PathPattern> parse_path_pattern(std::string_view pattern, const ScopeDirs& dirs) {
  PathPattern result;
  constexpr std::string_view kBelow = "/**";
  // The ending is removed first, so a wildcard found further down is one in an unsupported place.
  if (pattern.ends_with(kBelow)) {
    result.below = true;
    pattern.remove_suffix(kBelow.size());
  }
  fs::path base;
  std::string_view rest;
  if (pattern.starts_with("$APPLOCALDATA")) {
    base = dirs.app_local_data;
    rest = pattern.substr(13);
  } else if (pattern.starts_with("$HOME")) {
    base = dirs.home;
    rest = pattern.substr(5);
  } else if (pattern.starts_with("/")) {
    base = "/";
    rest = pattern.substr(1);
  } else {
    return std::nullopt;
  }
  if (base.empty() || !base.is_absolute()) return std::nullopt;
  // For an absolute pattern the leading slash is already cut, so "/srv" leaves "srv" and is
  // exempt.
  if (!rest.empty() && rest.front() != '/' && base != "/") return std::nullopt;  // "$HOMEX"
  if (rest.find('*') != std::string_view::npos || rest.find('?') != std::string_view::npos)
    return std::nullopt;
  // `relative_path` drops the leading slash; appending "/docs" itself would replace the base
  // instead of extending it.
  if (!rest.empty()) base /= fs::path(rest).relative_path();
  result.base = resolved_dir(base);
  return result;
}

std::optional<fs::path> resolve_for_scope(std::string_view path) {
  // System calls end a path at a zero byte, so the path checked would differ from the one used.
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path input(path);
  if (!input.is_absolute()) return std::nullopt;
  std::error_code error;
  // The end of the path need not exist, so a file about to be created can be checked too.
  fs::path resolved = fs::weakly_canonical(input, error);
  if (error) return std::nullopt;
  return strip_trailing_separator(resolved.lexically_normal());
}

bool pattern_matches(const PathPattern& pattern, const fs::path& resolved) {
  if (!is_within(resolved, pattern.base)) return false;
  const bool same = is_within(pattern.base, resolved);
  return pattern.below ? !same : same;
}

PathScope::PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                     const ScopeDirs& dirs) {
  for (const auto& entry : allow)
    if (auto pattern = parse_path_pattern(entry, dirs)) allow_.push_back(*pattern);
  for (const auto& entry : deny)
    if (auto pattern = parse_path_pattern(entry, dirs)) deny_.push_back(*pattern);
}

bool PathScope::allows(std::string_view path) const {
  const auto resolved = resolve_for_scope(path);
  if (!resolved) return false;
  // Deny patterns come first, so a path that matches both lists is refused.
  for (const auto& pattern : deny_)
    if (pattern_matches(pattern, *resolved)) return false;
  for (const auto& pattern : allow_)
    if (pattern_matches(pattern, *resolved)) return true;
  return false;
}

bool is_protected_folder(std::string_view path, const ScopeDirs& dirs) {
  const auto resolved = resolve_for_scope(path);
  if (!resolved) return false;
  for (const auto& dir : {dirs.home, dirs.app_local_data}) {
    if (dir.empty()) continue;
    // The arguments are reversed on purpose: with the home "/home/u", "/home" is protected but
    // "/home/u/docs" is not.
    if (is_within(resolved_dir(dir), *resolved)) return true;
  }
  return false;
}

}  // namespace qm::shell
