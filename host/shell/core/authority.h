#pragma once

#include <map>
#include <string>
#include <string_view>

#include "context/app_settings.h"
#include "context/permission_grant.h"
#include "core/path_scope.h"

namespace qm::shell {

/// The application scheme's origin; only its pages are local.
using context::settings::kAppOrigin;

/// Who makes a call: the label of the calling window and the URI of the page showing in it.
struct CallerContext {
  std::string window_label;
  std::string page_uri;
};

/// True for pages the shell serves itself: "qm://localhost" and everything below "qm://localhost/".
bool is_local_page(std::string_view uri);

/// Outcome of checking one plug-in call against the grant.
struct AuthorityCheck {
  enum class Outcome { allowed, not_granted, denied, wrong_window, foreign_page };
  Outcome outcome = Outcome::not_granted;
  /// The refusal text (empty when allowed).
  std::string error;
  /// The paths the command may touch: its command scope merged with its plug-in's global scope.
  PathScope scope;

  bool allowed() const noexcept { return outcome == Outcome::allowed; }
};

/// The runtime authority made from the grant: decides every plug-in call.
class Authority {
 public:
  Authority() = default;
  Authority(const context::PermissionGrant& grant, const ScopeDirs& dirs);

  /// `key` is the call's full command name, "plugin:<plug-in>|<command>".
  AuthorityCheck check(std::string_view key, const CallerContext& caller) const;

 private:
  context::PermissionGrant grant_;
  ScopeDirs dirs_;
};

}  // namespace qm::shell
