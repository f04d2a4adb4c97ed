#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "core/invoke.h"
#include "core/runtime_options.h"
#include "core/state_registry.h"

namespace qm::shell {

class App;

/// A shell plug-in: set up once while the application is built (in registration order), and
/// offered every page call addressed to it ("plugin:<name>|<command>").
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual void setup(App&) {}
  /// Answers a call of one of the plug-in's commands; false when it has no such command.
  virtual bool handle(App&, Invoke&) { return false; }
  /// Script added to every page before its own scripts run; empty for none.
  virtual std::string page_script() const { return {}; }
};

/// Answers calls addressed to the application itself; returns whether it handled the call.
using InvokeHandler = std::function<bool(App&, Invoke&)>;
/// Called once on the first ready event after the configured windows exist; an error text is fatal.
using SetupHook = std::function<std::optional<std::string>(App&)>;
/// Delivers an event with a JSON payload to every window and listener.
using EventSink = std::function<void(const std::string& event, const Json& payload)>;
/// Hands a task to the main thread's event loop; callable from any thread.
using MainThreadPoster = std::function<void(std::function<void()> task)>;

/// The built application: what plug-ins, commands and the runtime share.
class App {
 public:
  App(context::AppContext context, StateRegistry state, std::vector<std::unique_ptr<Plugin>> plugins,
      InvokeHandler invoke_handler, SetupHook setup_hook);

  const context::AppContext& context() const noexcept { return context_; }
  StateRegistry& state() noexcept { return state_; }

  template <class T>
  T* try_state() const {
    return state_.try_get<T>();
  }

  /// Adds a plug-in after the build (the setup hook does this for the updater) and sets it up.
  void add_plugin(std::unique_ptr<Plugin> plugin);
  const Plugin* find_plugin(std::string_view name) const;
  const std::vector<std::unique_ptr<Plugin>>& plugins() const noexcept { return plugins_; }

  /// Runs every plug-in's set-up in registration order.
  void setup_plugins();

  /// The first ready event, after the configured windows were created: runs the setup hook once.
  /// A hook error is fatal.
  void on_ready();

  /// Dispatches a call to the application's own commands ("<command>") or to a plug-in
  /// ("plugin:<name>|<command>"); unknown commands are rejected.
  void dispatch(Invoke& call);

  /// Emits to all targets. Without a connected runtime the event reaches nobody and is dropped.
  void emit(const std::string& event, const Json& payload) const;
  void set_event_sink(EventSink sink) { event_sink_ = std::move(sink); }

  /// Runs `task` on the main thread, in a later turn of the event loop; worker threads reply to
  /// the page through this. Without a running loop the task is dropped.
  void post_to_main(std::function<void()> task) const;
  void set_main_thread_poster(MainThreadPoster poster) { main_thread_poster_ = std::move(poster); }

 private:
  context::AppContext context_;
  StateRegistry state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_hook_;
  EventSink event_sink_;
  MainThreadPoster main_thread_poster_;
  bool ready_ = false;
};

/// The event loop back-end (GTK here; another platform brings its own).
class Runtime {
 public:
  virtual ~Runtime() = default;
  /// Runs the loop on the calling (main) thread until the application ends; returns the exit code.
  virtual int run(App& app) = 0;
};

/// The runtime `make run` uses on this platform.
std::unique_ptr<Runtime> make_default_runtime(RuntimeOptions options = {});

}  // namespace qm::shell
