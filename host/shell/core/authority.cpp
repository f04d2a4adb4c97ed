/*
 * Decides whether a window and its page may run a plug-in command, and collects the paths the
 * command may touch. The check goes through the deny list, the allow list, the window and then the
 * page, and the first failure sets the outcome and error text. Scopes are gathered only for a call
 * that passed them all. Checking changes nothing in the authority, which works on its own copy of
 * the grant.
 */
#include "core/authority.h"

#include <vector>

namespace qm::shell {
namespace {

// "plugin:fs|read_file" gives "fs". Without a "|" the whole rest is taken, and a key without the
// prefix gives an empty name.
std::string_view plugin_of(std::string_view key) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!key.starts_with(kPrefix)) return {};
  key.remove_prefix(kPrefix.size());
  return key.substr(0, key.find('|'));
}

// One matching pattern is enough; an entry without patterns matches no window.
bool entry_matches(const context::GrantEntry& entry, const CallerContext& caller) {
  for (const auto& pattern : entry.window_patterns)
    if (context::window_pattern_matches(pattern, caller.window_label)) return true;
  return false;
}

// Appends instead of replacing, so that check can merge a command scope and a global scope into
// the same lists.
void append_scope(const context::Scope& scope, std::vector<std::string>& allow,
                  std::vector<std::string>& deny) {
  for (const auto& entry : scope.allow) allow.push_back(entry.path);
  for (const auto& entry : scope.deny) deny.push_back(entry.path);
}

}  // namespace

bool is_local_page(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  uri.remove_prefix(kAppOrigin.size());
  return uri.empty() || uri.front() == '/';
}

Authority::Authority(const context::PermissionGrant& grant, const ScopeDirs& dirs)
    : grant_(grant), dirs_(dirs) {}

AuthorityCheck Authority::check(std::string_view key, const CallerContext& caller) const {
  using Outcome = AuthorityCheck::Outcome;
  AuthorityCheck result;
  const std::string name(key);
  // Only the key is looked up, so a denied command is refused for every window, whatever the allow
  // list says.
  if (grant_.denied.contains(name)) {
    result.outcome = Outcome::denied;
    result.error = "command " + name + " is denied by the permission grant";
    return result;
  }
  const auto found = grant_.allowed.find(name);
  if (found == grant_.allowed.end()) {
    // The outcome is already not_granted by default.
    result.error = "command " + name + " is not allowed by the permission grant";
    return result;
  }
  // The first entry that matches the window settles the matter: its origin and scope apply, and
  // later entries are not tried even if the page is then refused.
  const context::GrantEntry* match = nullptr;
  for (const auto& entry : found->second) {
    if (entry_matches(entry, caller)) {
      match = &entry;
      break;
    }
  }
  if (!match) {
    result.outcome = Outcome::wrong_window;
    result.error = "command " + name + " is not allowed in window \"" + caller.window_label + "\"";
    return result;
  }
  // Every entry is local-only: a page of another origin is granted nothing.
  if (match->origin == context::GrantOrigin::local && !is_local_page(caller.page_uri)) {
    result.outcome = Outcome::foreign_page;
    result.error = "command " + name + " is not allowed from a page outside the application";
    return result;
  }
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  if (match->scope) {
    // A scope name that is not in the table adds no paths.
    if (auto scope = grant_.command_scopes.find(*match->scope); scope != grant_.command_scopes.end())
      append_scope(scope->second, allow, deny);
  }
  if (auto global = grant_.global_scopes.find(std::string(plugin_of(key)));
      global != grant_.global_scopes.end())
    append_scope(global->second, allow, deny);
  result.outcome = Outcome::allowed;
  result.scope = PathScope(allow, deny, dirs_);
  return result;
}

}  // namespace qm::shell
