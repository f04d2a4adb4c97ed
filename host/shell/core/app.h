#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "core/authority.h"
#include "core/invoke.h"
#include "core/platform.h"
#include "core/runtime_options.h"
#include "core/state_registry.h"
#include "core/worker_pool.h"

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

  /// Dispatches a call on the main thread. The application's own commands ("<command>") are
  /// always callable; a plug-in call ("plugin:<name>|<command>") must be allowed by the grant
  /// for the caller's window and page, and is then handed its path scope. A call the grant
  /// refuses, a granted command no plug-in here provides, and an unknown application command
  /// are rejected with three different texts.
  void dispatch(Invoke& call, const CallerContext& caller);

  /// The folders "$HOME" and "$APPLOCALDATA" of the scopes (from the environment and the
  /// configuration's identifier); tests point them elsewhere.
  const ScopeDirs& scope_dirs() const noexcept { return scope_dirs_; }
  void set_scope_dirs(ScopeDirs dirs);

  /// Connects the worker threads and the way back to the main thread. Without them blocking
  /// work runs inline, on the calling thread.
  void set_threads(std::shared_ptr<WorkerPool> pool, MainThreadPoster post_to_main);
  /// Runs `work` on a worker and answers the call with its result on the main thread; an
  /// exception's text becomes the rejection. `work` must not touch the application.
  void run_blocking(Invoke& call, std::function<Json()> work);
  /// Runs `task` on the main thread (at once when no poster is connected).
  void post_to_main(std::function<void()> task) const;
  /// Runs `task` on a worker (at once, on the calling thread, without a pool).
  void run_on_worker(std::function<void()> task);
  /// The poster connected by `set_threads` (empty without one); safe to call from workers.
  const MainThreadPoster& main_thread_poster() const noexcept { return post_to_main_; }

  /// The runtime authority made from the context's grant.
  const Authority& authority() const noexcept { return authority_; }

  /// The desktop services (dialogs, default handlers, ending the loop); null until connected.
  Platform* platform() const noexcept { return platform_.get(); }
  void set_platform(std::shared_ptr<Platform> platform) { platform_ = std::move(platform); }

  /// A descriptor the event loop must watch: when it is readable, `on_readable` runs on the
  /// main thread. The GTK layer attaches each with g_unix_fd_add when its loop starts.
  struct FdWatch {
    int fd = -1;
    std::function<void()> on_readable;
  };
  void watch_fd(int fd, std::function<void()> on_readable) {
    fd_watches_.push_back({fd, std::move(on_readable)});
  }
  const std::vector<FdWatch>& fd_watches() const noexcept { return fd_watches_; }

  /// What a restart passes on to the next process.
  struct RestartHandoff {
    /// Descriptors the next process keeps open (the single-instance lock).
    std::vector<int> inherited_fds;
    /// "NAME=value" entries added to its environment (telling it about those descriptors).
    std::vector<std::string> environment;
  };
  /// Part of a restart: `prepare` runs before the next process starts and may hand it
  /// descriptors; `finish` runs after, told whether it started. The single-instance lock passes
  /// this way, so it is never free while one of the two processes runs; a failed start leaves
  /// it with this process.
  struct RestartStep {
    std::function<void(RestartHandoff&)> prepare;
    std::function<void(bool started)> finish;
  };
  void on_restart(RestartStep step) { restart_steps_.push_back(std::move(step)); }
  /// Runs every `prepare` in registration order, then `start` with what they handed over,
  /// then every `finish`. Returns `start`'s error text, or nothing when the next process runs.
  using ProcessStarter = std::function<std::optional<std::string>(const RestartHandoff&)>;
  std::optional<std::string> restart(const ProcessStarter& start);

  /// Work for the moment the event loop has ended, before the worker threads are waited for:
  /// whatever could keep a worker busy for long (a download) is stopped. Run once, in
  /// registration order, by `shutdown`.
  void on_shutdown(std::function<void()> step) { shutdown_steps_.push_back(std::move(step)); }
  void shutdown();

  /// Emits to all targets. Without a connected runtime the event reaches nobody and is dropped.
  void emit(const std::string& event, const Json& payload) const;
  void set_event_sink(EventSink sink) { event_sink_ = std::move(sink); }

 private:
  context::AppContext context_;
  StateRegistry state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_hook_;
  EventSink event_sink_;
  bool ready_ = false;
  ScopeDirs scope_dirs_;
  Authority authority_;
  std::shared_ptr<WorkerPool> pool_;
  MainThreadPoster post_to_main_;
  std::shared_ptr<Platform> platform_;
  std::vector<RestartStep> restart_steps_;
  std::vector<std::function<void()>> shutdown_steps_;
  std::vector<FdWatch> fd_watches_;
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
