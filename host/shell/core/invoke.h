#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/path_scope.h"

namespace qm::shell {

using Json = nlohmann::json;

/// One call from a page: the command name, its JSON arguments and the way to answer it.
/// Exactly one of `resolve` or `reject` is called, once; dropping an unanswered call is allowed
/// only to a handler that reports it did not handle the call.
class Invoke {
 public:
  using Resolve = std::function<void(Json)>;
  using Reject = std::function<void(std::string)>;

  Invoke(std::string command, Json args, Resolve resolve, Reject reject)
      : command_(std::move(command)),
        args_(std::move(args)),
        resolve_(std::move(resolve)),
        reject_(std::move(reject)) {}

  const std::string& command() const noexcept { return command_; }
  const Json& args() const noexcept { return args_; }
  bool answered() const noexcept { return answered_; }

  /// The paths this call may touch (its command scope with its plug-in's global scope); set by
  /// the dispatch once the grant allowed the call. Empty for unscoped commands.
  const PathScope& scope() const noexcept { return scope_; }
  void set_scope(PathScope scope) { scope_ = std::move(scope); }

  /// Takes the call over for an answer given later: the returned call owns the reply, and this
  /// one counts as answered.
  std::shared_ptr<Invoke> detach() {
    auto later = std::make_shared<Invoke>(std::move(*this));
    answered_ = true;
    resolve_ = nullptr;
    reject_ = nullptr;
    return later;
  }

  void resolve(Json value) {
    if (answered_) return;
    answered_ = true;
    if (resolve_) resolve_(std::move(value));
  }
  void reject(std::string error) {
    if (answered_) return;
    answered_ = true;
    if (reject_) reject_(std::move(error));
  }

 private:
  std::string command_;
  Json args_;
  Resolve resolve_;
  Reject reject_;
  PathScope scope_;
  bool answered_ = false;
};

}  // namespace qm::shell
