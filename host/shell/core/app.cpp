/*
 * Ties the plug-ins, the permission check, the worker threads and the application's life cycle
 * together. A page call enters through dispatch, passes the authority if it names a plug-in, and
 * is answered by that plug-in or the application's handler; slow work goes through run_blocking,
 * which brings the answer back by the main-thread poster. set_threads should come before such
 * work, since without a pool it runs inline.
 */
#include "core/app.h"

#include "core/fatal.h"

namespace qm::shell {

// Members are initialised in the order the class declares them: the scope folders need context_,
// and the authority needs both. The parameter has been moved from by then, so the initialisers
// read the member.
App::App(context::AppContext context, StateRegistry state, std::vector<std::unique_ptr<Plugin>> plugins,
         InvokeHandler invoke_handler, SetupHook setup_hook)
    : context_(std::move(context)),
      state_(std::move(state)),
      plugins_(std::move(plugins)),
      invoke_handler_(std::move(invoke_handler)),
      setup_hook_(std::move(setup_hook)),
      scope_dirs_(scope_dirs_from_environment(context_.config.identifier)),
      authority_(context_.permission_grant, scope_dirs_) {}

void App::set_scope_dirs(ScopeDirs dirs) {
  scope_dirs_ = std::move(dirs);
  // The authority was built from the old folders, so it is rebuilt for later checks to use the new
  // ones.
  authority_ = Authority(context_.permission_grant, scope_dirs_);
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  // The plug-in is already in the list here, so find_plugin can find it during its own set-up.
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
  // Set before the hook runs, so a ready event arriving during the hook does not start it again.
  ready_ = true;
  if (!setup_hook_) return;
  SetupHook hook = std::move(setup_hook_);
  setup_hook_ = nullptr;
  if (auto error = hook(*this)) fatal("failed to setup app: " + *error);
}

void App::dispatch(Invoke& call, const CallerContext& caller) {
  const std::string& name = call.command();
  constexpr std::string_view kPluginPrefix = "plugin:";
  if (!name.starts_with(kPluginPrefix)) {
    if (invoke_handler_ && invoke_handler_(*this, call)) return;
    call.reject("command " + name + " not found");
    return;
  }
  auto check = authority_.check(name, caller);
  if (!check.allowed()) {
    call.reject(std::move(check.error));
    return;
  }
  call.set_scope(std::move(check.scope));
  const auto bar = name.find('|');
  // For "plugin:fs|mkdir" the bar is at 9 and the prefix is 7 long, which leaves the two
  // characters "fs".
  const std::string_view plugin_name =
      std::string_view(name).substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  for (const auto& plugin : plugins_) {
    if (plugin->name() != plugin_name) continue;
    // Arguments come from the page: a value of an unexpected type must fail the call, not the host.
    try {
      // On false the search goes on, and the call ends in the rejection below if no other plug-in
      // of that name takes it.
      if (plugin->handle(*this, call)) return;
    } catch (const FatalError&) {
      throw;
    } catch (const std::exception& error) {
      call.reject("invalid arguments: " + std::string(error.what()));
      return;
    }
  }
  call.reject("command " + name + " is granted but not provided by this shell");
}

void App::set_threads(std::shared_ptr<WorkerPool> pool, MainThreadPoster post_to_main) {
  pool_ = std::move(pool);
  post_to_main_ = std::move(post_to_main);
}

namespace {

void answer(Invoke& call, std::function<Json()>& work) {
  try {
    call.resolve(work());
  } catch (const FatalError&) {
    throw;
  } catch (const std::exception& error) {
    call.reject(error.what());
  }
}

}  // namespace

void App::run_blocking(Invoke& call, std::function<Json()> work) {
  if (!pool_) {
    answer(call, work);
    return;
  }
  auto later = call.detach();
  // Captures a copy of the poster and not the App, so the worker does not touch the application.
  pool_->submit([later, work = std::move(work), post = post_to_main_]() mutable {
    std::optional<Json> value;
    std::string error;
    try {
      value = work();
    } catch (const FatalError&) {
      throw;
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // The call holds the page's reply, which only the main thread may release: the worker keeps
    // no reference once the answer is on its way.
    auto reply = [later = std::move(later), value = std::move(value), error = std::move(error)]() mutable {
      // Tests whether a value was stored, not whether the error text is empty, so an exception
      // with an empty text still rejects.
      if (value)
        later->resolve(std::move(*value));
      else
        later->reject(std::move(error));
    };
    if (post)
      post(std::move(reply));
    else
      reply();
  });
}

void App::post_to_main(std::function<void()> task) const {
  if (post_to_main_)
    post_to_main_(std::move(task));
  else
    task();
}

void App::run_on_worker(std::function<void()> task) {
  if (pool_)
    pool_->submit(std::move(task));
  else
    task();
}

std::optional<std::string> App::restart(const ProcessStarter& start) {
  RestartHandoff handoff;
  for (auto& step : restart_steps_)
    if (step.prepare) step.prepare(handoff);
  auto failure = start(handoff);
  // The finish steps run after a failed start too; start returns an error text on failure, so
  // !failure means that the next process started.
  for (auto& step : restart_steps_)
    if (step.finish) step.finish(!failure);
  return failure;
}

void App::shutdown() {
  // Taking the steps out first makes a second call find none, and lets a step register another
  // without disturbing this loop.
  auto steps = std::move(shutdown_steps_);
  shutdown_steps_.clear();
  for (auto& step : steps) step();
}

void App::emit(const std::string& event, const Json& payload) const {
  if (event_sink_) event_sink_(event, payload);
}

}  // namespace qm::shell
