/*
 * Collects plug-ins, a handler and a setup hook through chained calls, then moves them with the
 * managed state into a new App. A builder is spent after build.
 */
#include "core/builder.h"

#include "core/services.h"

namespace qm::shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  // A second call replaces the earlier handler, whereas plug-ins add up.
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

// To be called before build, which leaves null pointers in plugins_.
std::vector<std::string> Builder::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& plugin : plugins_) names.emplace_back(plugin->name());
  return names;
}

std::unique_ptr<App> Builder::build(context::AppContext context) && {
  // The shell's core plug-ins come first, then the registered ones in registration order.
  auto plugins = make_core_plugins();
  for (auto& plugin : plugins_) plugins.push_back(std::move(plugin));
  auto app = std::make_unique<App>(std::move(context), std::move(state_), std::move(plugins),
                                   std::move(invoke_handler_), std::move(setup_hook_));
  // Set-up starts only once the App has been constructed with the full plug-in list.
  app->setup_plugins();
  return app;
}

}  // namespace qm::shell
