// The GTK 3 + WebKitGTK 4.1 shell: one object owns the event loop, the web context, the
// windows and their views. Its members are spread over files by concern: the loop and start-up
// (gtk_shell.cpp), windows and automation (gtk_window.cpp), the two schemes and the byte path
// (gtk_schemes.cpp), page calls and events (gtk_bridge.cpp) and the desktop services behind
// `Platform` (gtk_dialogs.cpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/scheme_response.h"
#include "core/app.h"
#include "core/asset_protocol.h"
#include "core/fs_ops.h"
#include "core/held_fatal.h"
#include "core/page_bridge.h"
#include "core/runtime_options.h"
#include "core/services.h"
#include "core/staged_writes.h"

namespace qm::shell {

using context::SchemeResponse;

/// A plain-text answer of a scheme request.
context::SchemeResponse plain_response(int status, std::string text);
/// Hands `answer` to WebKit as the response of `request`. Main thread only.
void finish_request(WebKitURISchemeRequest* request, const context::SchemeResponse& answer);
/// Text handed to GLib and WebKit must be valid UTF-8; error texts can quote paths that are not.
std::string valid_utf8(const std::string& text);

class GtkShell;

/// The desktop services of the shell's plug-ins, on GTK: every member runs on the main thread.
class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(std::weak_ptr<GtkShell> shell) : shell_(std::move(shell)) {}
  void show_save_dialog(const SaveDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> open_uri(const std::string& uri) override;
  void exit(int code) override;

 private:
  std::weak_ptr<GtkShell> shell_;
};

/// One scheme request answered on a worker thread: reading and decompressing never block the
/// main thread. The answer is handed to WebKit back on the main thread.
struct SchemeJob {
  std::weak_ptr<GtkShell> shell;
  WebKitURISchemeRequest* request = nullptr;
  std::function<SchemeResponse()> work;
  SchemeResponse answer;
  std::exception_ptr error;

  ~SchemeJob() {
    if (request) g_object_unref(request);
  }
};

class GtkShell : public std::enable_shared_from_this<GtkShell> {
 public:
  GtkShell(App& app, RuntimeOptions options)
      : app_(app), options_(std::move(options)), held_([this] { stop(); }) {}

  ~GtkShell() {
    for (auto& [label, window] : windows_) g_signal_handlers_disconnect_by_data(window, this);
    if (settings_) g_object_unref(settings_);
    if (web_context_) g_object_unref(web_context_);
    if (loop_) g_main_loop_unref(loop_);
  }

  int run();

  template <class Body>
  void guarded(Body&& body) {
    held_.run(std::forward<Body>(body));
  }

  void finish_job(SchemeJob& job);
  /// Window "main", the parent of dialogs; null while it does not exist.
  GtkWindow* main_window() const;
  /// Ends the loop; `run` then answers `code`.
  void exit_with(int code);

 private:
  void stop();

  void create_web_context();

  void connect_main_thread_poster();

  void connect_platform_and_events();

  /// Descriptors the application watches (the second-launch socket): their callbacks run on
  /// the main thread whenever they are readable.
  void watch_app_descriptors();

  /// Sends one event to every application page of every window, as two string arguments of a
  /// function call (the name and the payload's JSON text); the page drops it when nobody listens.
  void deliver_event(const std::string& event, const Json& payload);

  /// The label of a window's view, or empty for a view the shell no longer knows.
  std::string label_of(WebKitWebView* view) const;

  CallerContext caller_of(WebKitWebView* view) const;

  void on_page_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply);

  WebKitUserContentManager* new_content_manager();

  void on_first_ready();

  WebKitWebView* new_web_view();

  /// A page's file input asks for files: the native open dialog over the view's window, starting
  /// in the folder last used for what the input accepts, else at home.
  void run_open_dialog(WebKitWebView* view, WebKitFileChooserRequest* request);

  GtkWindow* create_window(const context::WindowSettings& settings);

  void set_default_icon(GtkWindow* window);
  void paint_saved_theme(GtkWindow* window, WebKitWebView* view);

  void on_window_destroyed(GtkWindow* window);

  void on_automation_started(WebKitAutomationSession* session);

  /// The session's first browsing context is window "main" (created already, or now); later
  /// requests get windows of their own.
  WebKitWebView* web_view_for_automation();

  void on_app_request(WebKitURISchemeRequest* request);

  void on_asset_request(WebKitURISchemeRequest* request);

  using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;

  struct BodyRead {
    ByteRequest request;
    CallerContext caller;
    RequestRef keep;
    CheckedByteRequest checked;
    /// Where the body goes: a write's temporary file, or (a patch) `kept`.
    std::shared_ptr<fsops::AtomicWriter> writer;
    std::string kept;
    std::shared_ptr<GInputStream> stream;
    /// Bytes of this request's body so far.
    std::uint64_t received = 0;
  };

  /// File bytes between page and host: the request is checked first (a refused one is answered
  /// without touching its body), then served like the call "plugin:fs|read_file" or
  /// "…|write_file"; a written body goes to the temporary file piece by piece as it arrives.
  void on_bridge_bytes(WebKitURISchemeRequest* request, const std::string& uri);

  /// Opens (or, for a later part, takes) the write a write_file body goes to; false when the
  /// request was answered instead.
  bool begin_write(BodyRead& job);
  void read_body(std::shared_ptr<BodyRead> job);
  /// The whole body has arrived: commits, keeps a staged part for the next one, or patches.
  void end_body(std::shared_ptr<BodyRead> job);
  /// Answers a request whose body failed; a staged write it belongs to is dropped.
  void fail_body(BodyRead& job, const SchemeResponse& answer);

  void serve_bytes(std::shared_ptr<BodyRead> job);
  /// Runs `work` (a commit or a patch) on a worker, then answers on the main thread.
  void finish_on_worker(RequestRef keep, std::function<SchemeResponse()> work);
  /// Drops staged writes left idle, every half minute while any is open.
  void watch_staged_writes();

  void answer_off_main(WebKitURISchemeRequest* request, std::function<SchemeResponse()> work);

  App& app_;
  RuntimeOptions options_;
  HeldFatal held_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  std::shared_ptr<const context::AssetProvider> assets_;
  AppFolders folders_;
  PathScope asset_scope_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::map<std::string, GtkWindow*> windows_;
  std::map<std::string, WebKitWebView*> views_;
  bool main_handed_to_automation_ = false;
  int automation_windows_ = 0;
  std::vector<guint> fd_sources_;
  StagedWrites staged_;
  guint staged_timer_ = 0;
  /// The byte path's body key: only the pages' body guard holds it (see `kBridgeBodyKeyHeader`).
  const std::string bridge_body_key_ = new_bridge_body_key();
};

}  // namespace qm::shell
