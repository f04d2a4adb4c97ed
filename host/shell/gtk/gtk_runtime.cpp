// The GTK 3 + WebKitGTK 4.1 event-loop runtime: window "main" with its web view, the
// application scheme ("qm") serving the front end, the asset scheme ("asset") serving local
// files, persistent web data, and WebDriver automation when the program is started with
// "--automation", the page bridge (calls, bytes and events), the desktop services behind
// `Platform`, and the descriptors the application asks the loop to watch. What is not GTK or
// WebKit glue lives in plain C++ under core/.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/asset_protocol.h"
#include "core/bridge.h"
#include "core/fatal.h"
#include "core/held_fatal.h"
#include "core/page_bridge.h"
#include "core/runtime_options.h"
#include "core/services.h"

namespace qm::shell {
namespace {

using context::SchemeResponse;

// How long a closing window waits for its page to finish work it must not lose (pending saves).
constexpr guint kCloseGraceMs = 3000;

// The page's own closing work: `window.__qmBeforeClose()` when the page has registered it.
constexpr const char* kBeforeCloseScript =
    "if (typeof window.__qmBeforeClose === 'function') await window.__qmBeforeClose();";

struct ClosingWindow {
  GtkWidget* window;
  guint timer = 0;
  bool destroyed = false;
};

void destroy_closing(ClosingWindow* closing) {
  if (closing->destroyed) return;
  closing->destroyed = true;
  gtk_widget_destroy(closing->window);
  g_object_unref(closing->window);
}

/// Closes the view's window once its page has finished its closing work, or after the grace
/// period when the page does not answer. A second request while one runs changes nothing.
void close_after_page(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(top) || g_object_get_data(G_OBJECT(top), "qm-closing")) return;
  g_object_set_data(G_OBJECT(top), "qm-closing", GINT_TO_POINTER(1));
  auto* closing = new ClosingWindow{GTK_WIDGET(g_object_ref(top))};
  closing->timer = g_timeout_add(
      kCloseGraceMs,
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<ClosingWindow*>(data);
        late->timer = 0;
        std::fprintf(stderr, "[shell] the page did not finish its closing work in time\n");
        // The script's callback still comes (with an error once the view is gone) and frees it.
        destroy_closing(late);
        return G_SOURCE_REMOVE;
      },
      closing);
  webkit_web_view_call_async_javascript_function(
      view, kBeforeCloseScript, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* done = static_cast<ClosingWindow*>(data);
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error))
          g_object_unref(value);
        if (error) {
          if (!done->destroyed) std::fprintf(stderr, "[shell] closing work failed: %s\n", error->message);
          g_error_free(error);
        }
        if (done->timer) g_source_remove(done->timer);
        destroy_closing(done);
        delete done;
      },
      closing);
}

// WebKit features that are off by default and that the origin-private file system needs:
// navigator.storage, getDirectory() and its handles, createWritable(), and estimate().
constexpr const char* kStorageFeatures[] = {"StorageAPI", "StorageAPIEstimate", "FileSystem",
                                            "FileSystemWritableStream", "AccessHandle"};

std::string page_url(const context::WindowSettings& settings) {
  // The page's root: the single page is "index.html", and the client router reads the path, so
  // loading "/index.html" itself would show the router's not-found page.
  (void)settings;
  return std::string(kAppOrigin) + "/";
}

SchemeResponse plain_response(int status, std::string text) {
  SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain";
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  // The body stays shared with whoever produced it until WebKit has read it.
  auto* keep = new std::shared_ptr<const std::string>(answer.body);
  GBytes* bytes = g_bytes_new_with_free_func(
      answer.body->data(), answer.body->size(),
      [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }, keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body->size()));
  // WebKit's module-script MIME check reads the type set here, not a Content-Type header.
  webkit_uri_scheme_response_set_content_type(response, answer.mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The page sees only these headers: without Content-Type, fetch() answers have no type and
  // their blobs an empty one.
  if (!answer.mime_type.empty() && !soup_message_headers_get_one(headers, "Content-Type"))
    soup_message_headers_replace(headers, "Content-Type", answer.mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

/// Text handed to GLib and WebKit must be valid UTF-8; error texts can quote paths that are not.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(fixed);
  g_free(fixed);
  return result;
}

/// A page message's reply, kept until the call is answered; whoever answers last releases it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  /// The result reaches the page as a value, built from its JSON text.
  void resolve(const std::string& json) {
    JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
    if (!value) {
      reject("the host built a reply that is not JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  /// The page's promise rejects; its bridge object turns the error into this text.
  void reject(const std::string& text) {
    webkit_script_message_reply_return_error_message(reply_, valid_utf8(text).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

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

  int run() {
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
    // Replies still on their way from workers have no loop to run in any more: drop them.
    app_.set_threads(nullptr, [](std::function<void()>) {});
    app_.set_event_sink(nullptr);
    app_.set_platform(nullptr);
    for (const guint source : fd_sources_) g_source_remove(source);
    fd_sources_.clear();
    for (auto& [label, window] : windows_) g_signal_handlers_disconnect_by_data(window, this);
    for (auto& [label, window] : std::map(windows_)) gtk_widget_destroy(GTK_WIDGET(window));
    windows_.clear();
    held_.rethrow_if_held();
    return exit_code_;
  }

  template <class Body>
  void guarded(Body&& body) {
    held_.run(std::forward<Body>(body));
  }

  void finish_job(SchemeJob& job) {
    guarded([&] {
      if (job.error) std::rethrow_exception(job.error);
      finish_request(job.request, job.answer);
    });
  }

  /// Window "main", the parent of dialogs; null while it does not exist.
  GtkWindow* main_window() const {
    const auto found = windows_.find("main");
    return found == windows_.end() ? nullptr : found->second;
  }

  /// Ends the loop; `run` then answers `code`.
  void exit_with(int code) {
    exit_code_ = code;
    stop();
  }

 private:
  void stop() {
    if (loop_) g_main_loop_quit(loop_);
  }

  void create_web_context() {
    const auto& config = app_.context().config;
    folders_ = app_folders(g_get_user_data_dir(), g_get_user_cache_dir(), config.identifier);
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

  void connect_main_thread_poster() {
    std::weak_ptr<GtkShell> weak = weak_from_this();
    app_.set_threads(std::make_shared<WorkerPool>(4), [weak](std::function<void()> task) {
      auto* job = new std::pair<std::weak_ptr<GtkShell>, std::function<void()>>(weak, std::move(task));
      g_main_context_invoke_full(
          nullptr, G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* pending = static_cast<std::pair<std::weak_ptr<GtkShell>, std::function<void()>>*>(data);
            if (auto shell = pending->first.lock()) shell->guarded(pending->second);
            return G_SOURCE_REMOVE;
          },
          job,
          [](gpointer data) {
            delete static_cast<std::pair<std::weak_ptr<GtkShell>, std::function<void()>>*>(data);
          });
    });
  }

  void connect_platform_and_events() {
    std::weak_ptr<GtkShell> weak = weak_from_this();
    app_.set_platform(std::make_shared<GtkPlatform>(weak));
    app_.set_event_sink([weak](const std::string& event, const Json& payload) {
      if (auto shell = weak.lock()) shell->deliver_event(event, payload);
    });
  }

  /// Descriptors the application watches (the second-launch socket): their callbacks run on
  /// the main thread whenever they are readable.
  void watch_app_descriptors() {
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
          job,
          [](gpointer data) { delete static_cast<std::pair<GtkShell*, std::function<void()>>*>(data); }));
    }
  }

  /// Sends one event to every application page of every window, as two string arguments of a
  /// function call (the name and the payload's JSON text); the page drops it when nobody listens.
  void deliver_event(const std::string& event, const Json& payload) {
    static const std::string body = event_delivery_body();
    const std::string name = valid_utf8(event);
    const std::string payload_text = to_page_json(payload);
    for (const auto& [label, view] : views_) {
      const char* uri = webkit_web_view_get_uri(view);
      if (!uri || !is_local_page(uri)) continue;
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(name.c_str()));
      g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
      webkit_web_view_call_async_javascript_function(
          view, body.c_str(), -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error);
            if (value) g_object_unref(value);
            if (error) {
              std::fprintf(stderr, "[shell] event delivery failed: %s\n", error->message);
              g_error_free(error);
            }
          },
          nullptr);
    }
  }

  /// The label of a window's view, or empty for a view the shell no longer knows.
  std::string label_of(WebKitWebView* view) const {
    for (const auto& [label, known] : views_)
      if (known == view) return label;
    return {};
  }

  CallerContext caller_of(WebKitWebView* view) const {
    CallerContext caller;
    caller.window_label = label_of(view);
    if (!caller.window_label.empty())
      if (const char* uri = webkit_web_view_get_uri(view)) caller.page_uri = uri;
    return caller;
  }

  void on_page_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
      pending->reject("malformed message: expected the JSON text of {\"cmd\", \"args\"}");
      return;
    }
    gchar* raw = jsc_value_to_string(value);
    const std::string text = raw ? raw : "";
    g_free(raw);
    auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(manager), "qm-view"));
    handle_page_message(app_, text, caller_of(view), [pending](BridgeReply answer) {
      if (answer.ok)
        pending->resolve(answer.text);
      else
        pending->reject(answer.text);
    });
  }

  WebKitUserContentManager* new_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string handler(kBridgeHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
    g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager* source, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                       auto* shell = static_cast<GtkShell*>(self);
                       shell->guarded([&] { shell->on_page_message(source, value, reply); });
                       return TRUE;
                     }),
                     this);
    // The bridge first, then each plug-in's script in registration order; top frame only, and
    // only on the application's own pages (the scripts check the origin again).
    const std::string pattern = std::string(kAppOrigin) + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    std::vector<std::string> scripts{page_bridge_script()};
    for (const auto& plugin : app_.plugins())
      if (auto script = plugin->page_script(); !script.empty()) scripts.push_back(std::move(script));
    for (const auto& source : scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
    return manager;
  }

  void on_first_ready() {
    for (const auto& settings : app_.context().config.windows)
      if (settings.create) create_window(settings);
    if (assets_) assets_->setup();
    app_.on_ready();
  }

  WebKitWebView* new_web_view() {
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitUserContentManager* manager = new_content_manager();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings",
                                              settings_, "website-policies", policies, "user-content-manager",
                                              manager, "is-controlled-by-automation",
                                              options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(policies);
    // The view keeps the manager; the manager names its view for the caller of each message.
    g_object_set_data(G_OBJECT(manager), "qm-view", view);
    g_object_unref(manager);
    g_signal_connect(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) -> gboolean {
          // The shell opens no windows for pages: external links go to the system's handler.
          if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          if (uri && !allows_top_level_navigation(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          return FALSE;
        }),
        nullptr);
    // The page (or a WebDriver session) asks to close: close its window like the user would.
    g_signal_connect(view, "close",
                     G_CALLBACK(+[](WebKitWebView* closing, gpointer) { close_after_page(closing); }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                       std::fprintf(stderr, "[shell] the web process ended (reason %d)\n",
                                    static_cast<int>(reason));
                     }),
                     nullptr);
    return view;
  }

  GtkWindow* create_window(const context::WindowSettings& settings) {
    if (auto found = windows_.find(settings.label); found != windows_.end()) return found->second;
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, settings.title.c_str());
    // Without client-side decorations the default size is the size of the content: the inner size.
    if (settings.width > 0 && settings.height > 0)
      gtk_window_set_default_size(window, settings.width, settings.height);
    if (settings.min_width > 0 || settings.min_height > 0) {
      GdkGeometry geometry{};
      geometry.min_width = settings.min_width;
      geometry.min_height = settings.min_height;
      gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    set_default_icon(window);
    // The web view's own drop handling turns dropped files into HTML drop events for the page;
    // the shell adds no file-drop handler of its own (and never opens a dropped file, see
    // allows_top_level_navigation), so `drag_drop_enabled` has nothing to switch on here.

    WebKitWebView* view = new_web_view();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    windows_[settings.label] = window;
    views_[settings.label] = view;
    g_object_set_data_full(G_OBJECT(window), "qm-window-label", new std::string(settings.label),
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       shell->guarded([&] { shell->on_window_destroyed(GTK_WINDOW(widget)); });
                     }),
                     this);
    // The user closes the window: the page finishes its closing work (a pending save) first.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer content) -> gboolean {
                       close_after_page(WEBKIT_WEB_VIEW(content));
                       return TRUE;
                     }),
                     view);
    webkit_web_view_load_uri(view, page_url(settings).c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return window;
  }

  void set_default_icon(GtkWindow* window) {
    const auto& icon = app_.context().default_window_icon;
    if (icon.width <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
    // The pixel buffer borrows the context's pixels, which live as long as the application.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }

  void on_window_destroyed(GtkWindow* window) {
    const auto* label =
        static_cast<const std::string*>(g_object_get_data(G_OBJECT(window), "qm-window-label"));
    if (!label) return;
    windows_.erase(*label);
    views_.erase(*label);
    // Closing window "main" ends the program.
    if (*label == "main") {
      exit_code_ = 0;
      stop();
    }
  }

  void on_automation_started(WebKitAutomationSession* session) {
    const auto& config = app_.context().config;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config.product_name.c_str());
    const auto version = version_numbers(config.version);
    webkit_application_info_set_version(info, version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       WebKitWebView* view = nullptr;
                       shell->guarded([&] { view = shell->web_view_for_automation(); });
                       return GTK_WIDGET(view);
                     }),
                     this);
  }

  /// The session's first browsing context is window "main" (created already, or now); later
  /// requests get windows of their own.
  WebKitWebView* web_view_for_automation() {
    if (!main_handed_to_automation_) {
      main_handed_to_automation_ = true;
      for (const auto& settings : app_.context().config.windows)
        if (settings.label == "main") create_window(settings);
      if (auto found = views_.find("main"); found != views_.end()) return found->second;
    }
    context::WindowSettings extra;
    extra.label = "automation-" + std::to_string(++automation_windows_);
    extra.title = app_.context().config.product_name;
    extra.width = 1280;
    extra.height = 800;
    create_window(extra);
    return views_[extra.label];
  }

  void on_app_request(WebKitURISchemeRequest* request) {
    guarded([&] {
      const std::string uri = webkit_uri_scheme_request_get_uri(request);
      if (is_bridge_bytes_uri(uri)) {
        on_bridge_bytes(request, uri);
        return;
      }
      const auto path = percent_decode(webkit_uri_scheme_request_get_path(request));
      if (!uri.starts_with(std::string(kAppOrigin) + "/") || !path) {
        finish_request(request, plain_response(path ? 404 : 400, {}));
        return;
      }
      if (!assets_) {
        finish_request(request, plain_response(503, "This build of QM Maker has no front end."));
        return;
      }
      answer_off_main(request, [assets = assets_, path = *path] { return assets->serve(path); });
    });
  }

  void on_asset_request(WebKitURISchemeRequest* request) {
    guarded([&] {
      const std::string uri = webkit_uri_scheme_request_get_uri(request);
      if (!uri.starts_with(kAssetUrlPrefix)) {
        finish_request(request, plain_response(404, {}));
        return;
      }
      // The raw path: the request decodes it exactly once itself.
      answer_off_main(
          request, [scope = asset_scope_, path = std::string(webkit_uri_scheme_request_get_path(request))] {
            return serve_local_asset(path, scope, kAppOrigin);
          });
    });
  }

  using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;

  /// File bytes between page and host: the body is read without blocking the loop, then the
  /// request is checked and served like the call "plugin:fs|read_file" or "…|write_file".
  void on_bridge_bytes(WebKitURISchemeRequest* request, const std::string& uri) {
    RequestRef keep(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    auto job = std::make_shared<BodyRead>();
    job->request = ByteRequest{method ? method : "GET", uri, {}};
    job->caller = caller_of(webkit_uri_scheme_request_get_web_view(request));
    job->keep = keep;
    GInputStream* body =
        job->request.method == "POST" ? webkit_uri_scheme_request_get_http_body(request) : nullptr;
    if (!body) {
      serve_bytes(std::move(job));
      return;
    }
    job->stream.reset(body, g_object_unref);
    read_body(std::move(job));
  }

  struct BodyRead {
    ByteRequest request;
    CallerContext caller;
    RequestRef keep;
    std::shared_ptr<GInputStream> stream;
  };

  void read_body(std::shared_ptr<BodyRead> job) {
    struct Step {
      std::weak_ptr<GtkShell> shell;
      std::shared_ptr<BodyRead> job;
    };
    constexpr gsize kChunk = 4 * 1024 * 1024;
    // Taken before the job moves into the step: argument evaluation order is unspecified.
    GInputStream* stream = job->stream.get();
    g_input_stream_read_bytes_async(
        stream, kChunk, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Step> step(static_cast<Step*>(data));
          GError* error = nullptr;
          GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          auto shell = step->shell.lock();
          if (!shell) {
            if (chunk) g_bytes_unref(chunk);
            if (error) g_error_free(error);
            return;
          }
          shell->guarded([&] {
            if (error) {
              const std::string text = std::string("failed to read the request body: ") + error->message;
              g_error_free(error);
              finish_request(step->job->keep.get(), plain_response(500, text));
              return;
            }
            gsize size = 0;
            const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
            auto& body = step->job->request.body;
            if (size > 0 && body.size() <= kMaxBridgeBodyBytes) body.append(bytes, size);
            g_bytes_unref(chunk);
            // The end of the body, or more than a write may carry (answered 413 without reading on).
            if (size == 0 || body.size() > kMaxBridgeBodyBytes)
              shell->serve_bytes(std::move(step->job));
            else
              shell->read_body(std::move(step->job));
          });
        },
        new Step{weak_from_this(), std::move(job)});
  }

  void serve_bytes(std::shared_ptr<BodyRead> job) {
    std::weak_ptr<GtkShell> weak = weak_from_this();
    RequestRef keep = job->keep;
    serve_byte_request_async(app_, std::move(job->request), job->caller,
                             [weak, keep](context::SchemeResponse answer) {
                               if (auto shell = weak.lock())
                                 shell->guarded([&] { finish_request(keep.get(), answer); });
                             });
  }

  void answer_off_main(WebKitURISchemeRequest* request, std::function<SchemeResponse()> work) {
    auto* job = new SchemeJob{
        weak_from_this(), WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(work), {}, {}};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
          auto* done = static_cast<SchemeJob*>(g_task_get_task_data(G_TASK(result)));
          if (auto shell = done->shell.lock()) shell->finish_job(*done);
          // The task's last reference may be dropped on its worker thread, with the job: the
          // request is released here, on the main thread.
          g_clear_object(&done->request);
        },
        nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<SchemeJob*>(data); });
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
      auto* work_job = static_cast<SchemeJob*>(data);
      try {
        work_job->answer = work_job->work();
      } catch (const FatalError&) {
        work_job->error = std::current_exception();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "[shell] scheme request failed: %s\n", error.what());
        work_job->answer = plain_response(500, {});
      }
      g_task_return_boolean(running, TRUE);
    });
    g_object_unref(task);
  }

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
};

void GtkPlatform::show_save_dialog(const SaveDialogOptions& options,
                                   std::function<void(std::optional<std::string>)> done) {
  auto shell = shell_.lock();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title.empty() ? "Save" : valid_utf8(options.title).c_str(),
      shell ? shell->main_window() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  if (!options.default_path.empty()) {
    // A folder to start in, or a file path: its folder and its name.
    const std::filesystem::path start(options.default_path);
    std::error_code error;
    if (std::filesystem::is_directory(start, error)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else {
      if (start.has_parent_path() && std::filesystem::is_directory(start.parent_path(), error))
        gtk_file_chooser_set_current_folder(files, start.parent_path().c_str());
      if (start.has_filename())
        gtk_file_chooser_set_current_name(files, valid_utf8(start.filename()).c_str());
    }
  }
  for (const auto& entry : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, valid_utf8(entry.name).c_str());
    for (const auto& extension : entry.extensions)
      gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);  // takes the filter
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);

  struct Pending {
    std::weak_ptr<GtkShell> shell;
    std::function<void(std::optional<std::string>)> done;
  };
  g_object_set_data_full(G_OBJECT(chooser), "qm-pending", new Pending{shell_, std::move(done)},
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), "qm-pending"));
                     std::optional<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         chosen = name;
                         g_free(name);
                       }
                     }
                     if (pending && pending->done) {
                       auto answer = std::move(pending->done);
                       pending->done = nullptr;
                       if (auto owner = pending->shell.lock())
                         owner->guarded([&] { answer(std::move(chosen)); });
                     }
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::optional<std::string> GtkPlatform::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = "failed to open " + uri + ": " + (error ? error->message : "no handler");
  if (error) g_error_free(error);
  return text;
}

void GtkPlatform::exit(int code) {
  if (auto shell = shell_.lock()) shell->exit_with(code);
}

class GtkRuntime final : public Runtime {
 public:
  explicit GtkRuntime(RuntimeOptions options) : options_(std::move(options)) {}
  int run(App& app) override {
    auto shell = std::make_shared<GtkShell>(app, options_);
    return shell->run();
  }

 private:
  RuntimeOptions options_;
};

}  // namespace

std::unique_ptr<Runtime> make_default_runtime(RuntimeOptions options) {
  return std::make_unique<GtkRuntime>(std::move(options));
}

}  // namespace qm::shell
