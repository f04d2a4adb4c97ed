// The shell's start-up and event loop: the web context, the way back to the main thread, the
// watched descriptors and the first ready event.
#include "gtk/gtk_shell.h"

#include <glib-unix.h>

#include <cstdio>
#include <filesystem>

#include "core/fatal.h"
#include "gtk/main_context_poster.h"

namespace qm::shell {
namespace {

// WebKit features that are off by default and that the origin-private file system needs:
// navigator.storage, getDirectory() and its handles, createWritable(), and estimate().
constexpr const char* kStorageFeatures[] = {"StorageAPI", "StorageAPIEstimate", "FileSystem",
                                            "FileSystemWritableStream", "AccessHandle"};

}  // namespace

int GtkShell::run() {
  if (!gtk_init_check(nullptr, nullptr)) fatal("cannot open the display (is DISPLAY set?)");
  assets_ = options_.asset_provider ? options_.asset_provider : app_.context().assets;
  create_web_context();
  connect_main_thread_poster();
  connect_platform_and_events();
  watch_app_descriptors();

  loop_ = g_main_loop_new(nullptr, FALSE);
  // The first turn of the loop is the ready event.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->guarded([shell] { shell->on_first_ready(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!held_.holding()) g_main_loop_run(loop_);
  // Work that could keep a worker busy for long (a download from a slow server) stops first.
  guarded([this] { app_.shutdown(); });
  // Dropping the pool waits for the work still running (a slow write) on this thread. Its replies
  // are queued on the main context, which no loop runs any more: nothing reaches WebKit from a
  // worker, and no WebKit object is released there.
  app_.set_threads(nullptr, app_.main_thread_poster());
  app_.set_event_sink(nullptr);
  app_.set_platform(nullptr);
  for (const guint source : fd_sources_) g_source_remove(source);
  fd_sources_.clear();
  if (staged_timer_) g_source_remove(std::exchange(staged_timer_, 0));
  for (auto& [label, window] : windows_) g_signal_handlers_disconnect_by_data(window, this);
  for (auto& [label, window] : std::map(windows_)) gtk_widget_destroy(GTK_WIDGET(window));
  windows_.clear();
  held_.rethrow_if_held();
  return exit_code_;
}

/// Window "main", the parent of dialogs; null while it does not exist.
GtkWindow* GtkShell::main_window() const {
  const auto found = windows_.find("main");
  return found == windows_.end() ? nullptr : found->second;
}

/// Ends the loop; `run` then answers `code`.
void GtkShell::exit_with(int code) {
  exit_code_ = code;
  stop();
}

void GtkShell::stop() {
  if (loop_) g_main_loop_quit(loop_);
}

void GtkShell::create_web_context() {
  const auto& config = app_.context().config;
  // The application-data folder is the one the scopes use (computed once, in the core); only
  // the cache folder comes from GLib.
  folders_ =
      app_folders(app_.scope_dirs().app_local_data.parent_path(), g_get_user_cache_dir(), config.identifier);
  std::error_code error;
  std::filesystem::create_directories(folders_.app_local_data, error);
  if (error)
    std::fprintf(stderr, "[shell] cannot create %s: %s\n", folders_.app_local_data.c_str(),
                 error.message().c_str());
  const char* home = g_get_home_dir();
  asset_scope_ =
      PathScope(config.asset_protocol_scope, {}, ScopeDirs{folders_.app_local_data, home ? home : ""});

  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", folders_.web_data.c_str(),
                                      "base-cache-directory", folders_.web_cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(
      web_context_, std::string(kAppScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<GtkShell*>(self)->on_app_request(request);
      },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, std::string(kAssetScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<GtkShell*>(self)->on_asset_request(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const std::string_view scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(scheme).c_str());
  }

  settings_ = webkit_settings_new();
  g_object_ref_sink(settings_);
  gsize count = 0;
  WebKitFeatureList* features = webkit_settings_get_all_features();
  count = webkit_feature_list_get_length(features);
  for (gsize i = 0; i < count; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    for (const char* wanted : kStorageFeatures)
      if (id == wanted) webkit_settings_set_feature_enabled(settings_, feature, TRUE);
  }
  webkit_feature_list_unref(features);

  if (options_.automation) {
    // Page console messages (CSP refusals, script errors) on standard output help a failing test.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings_, TRUE);
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       static_cast<GtkShell*>(self)->on_automation_started(session);
                     }),
                     this);
  }
}

void GtkShell::connect_main_thread_poster() {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  GMainContext* main_context = g_main_context_default();
  app_.set_threads(std::make_shared<WorkerPool>(4), [weak, main_context](std::function<void()> task) {
    // Always queued, never called in place: once the loop has ended, a worker's reply must not
    // run (and touch WebKit) on the worker.
    post_to_context(main_context, [weak, task = std::move(task)] {
      if (auto shell = weak.lock()) shell->guarded(task);
    });
  });
}

void GtkShell::connect_platform_and_events() {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  app_.set_platform(std::make_shared<GtkPlatform>(weak));
  app_.set_event_sink([weak](const std::string& event, const Json& payload) {
    if (auto shell = weak.lock()) shell->deliver_event(event, payload);
  });
}

/// Descriptors the application watches (the second-launch socket): their callbacks run on
/// the main thread whenever they are readable.
void GtkShell::watch_app_descriptors() {
  for (const auto& watch : app_.fd_watches()) {
    if (watch.fd < 0 || !watch.on_readable) continue;
    auto* job = new std::pair<GtkShell*, std::function<void()>>(this, watch.on_readable);
    fd_sources_.push_back(g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, watch.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition condition, gpointer data) -> gboolean {
          // A descriptor closed under the loop (the lock released for a restart) is not
          // watched any further.
          if (condition & G_IO_NVAL) return G_SOURCE_REMOVE;
          auto* pending = static_cast<std::pair<GtkShell*, std::function<void()>>*>(data);
          pending->first->guarded(pending->second);
          return G_SOURCE_CONTINUE;
        },
        job, [](gpointer data) { delete static_cast<std::pair<GtkShell*, std::function<void()>>*>(data); }));
  }
}

void GtkShell::on_first_ready() {
  for (const auto& settings : app_.context().config.windows)
    if (settings.create) create_window(settings);
  if (assets_) assets_->setup();
  app_.on_ready();
}

}  // namespace qm::shell
