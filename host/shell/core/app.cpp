#include "core/app.h"

#include "core/fatal.h"

namespace qm::shell {

App::App(context::AppContext context, StateRegistry state, std::vector<std::unique_ptr<Plugin>> plugins,
         InvokeHandler invoke_handler, SetupHook setup_hook)
    : context_(std::move(context)),
      state_(std::move(state)),
      plugins_(std::move(plugins)),
      invoke_handler_(std::move(invoke_handler)),
      setup_hook_(std::move(setup_hook)) {}

void App::add_plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  plugins_.back()->setup(*this);
}

const Plugin* App::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_)
    if (plugin->name() == name) return plugin.get();
  return nullptr;
}

void App::setup_plugins() {
  // Index loop: a set-up may add further plug-ins, which are set up where they are added.
  const std::size_t count = plugins_.size();
  for (std::size_t i = 0; i < count; ++i) plugins_[i]->setup(*this);
}

void App::on_ready() {
  if (ready_) return;
  ready_ = true;
  if (!setup_hook_) return;
  SetupHook hook = std::move(setup_hook_);
  setup_hook_ = nullptr;
  if (auto error = hook(*this)) fatal("failed to setup app: " + *error);
}

void App::dispatch(Invoke& call) {
  const std::string& name = call.command();
  constexpr std::string_view kPluginPrefix = "plugin:";
  if (name.starts_with(kPluginPrefix)) {
    const auto bar = name.find('|');
    if (bar != std::string::npos) {
      const std::string_view plugin_name =
          std::string_view(name).substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
      for (const auto& plugin : plugins_) {
        if (plugin->name() == plugin_name && plugin->handle(*this, call)) return;
      }
    }
  } else if (invoke_handler_ && invoke_handler_(*this, call)) {
    return;
  }
  call.reject("command " + name + " not found");
}

void App::emit(const std::string& event, const Json& payload) const {
  if (event_sink_) event_sink_(event, payload);
}

void App::post_to_main(std::function<void()> task) const {
  if (main_thread_poster_) main_thread_poster_(std::move(task));
}

}  // namespace qm::shell
