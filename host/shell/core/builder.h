#pragma once

#include <memory>
#include <vector>

#include "core/app.h"
#include "core/fatal.h"

namespace qm::shell {

/// Configures the application before it is built: managed state, plug-ins (set up in
/// registration order), the application's own invoke handler and the setup hook.
class Builder {
 public:
  /// Manages `value`; a second value of the same type is a fatal error.
  template <class T>
  Builder& manage(T value) {
    if (!state_.manage(std::move(value))) fatal("state for type already managed");
    return *this;
  }
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  /// The names of the registered plug-ins, in registration order.
  std::vector<std::string> plugin_names() const;

  /// Creates the application from the context and runs every plug-in's set-up in order.
  std::unique_ptr<App> build(context::AppContext context) &&;

 private:
  StateRegistry state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_hook_;
};

}  // namespace qm::shell
