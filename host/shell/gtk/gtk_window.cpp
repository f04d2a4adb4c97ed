// Window "main" and its web view: navigation rules, the window icon, closing (after the page's
// own closing work), and the views a WebDriver session asks for.
#include <cstdio>

#include "gtk/gtk_shell.h"

namespace qm::shell {
namespace {

// How long a closing window waits for its page to finish work it must not lose (pending saves).
// Generous: on a busy machine the last save took longer than 3 s and was lost; only a page that
// never answers makes the window wait this long.
constexpr guint kCloseGraceMs = 10000;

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

std::string page_url(const context::WindowSettings& settings) {
  // The page's root: the single page is "index.html", and the client router reads the path, so
  // loading "/index.html" itself would show the router's not-found page.
  (void)settings;
  return std::string(kAppOrigin) + "/";
}

}  // namespace

WebKitWebView* GtkShell::new_web_view() {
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
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     // The shell opens no windows for pages: external links go to the system's handler.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri =
                         webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (uri && !allows_top_level_navigation(uri)) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  // A file input's dialog is the shell's own, so that it starts in a folder that fits.
  g_signal_connect(
      view, "run-file-chooser",
      G_CALLBACK(+[](WebKitWebView* asking, WebKitFileChooserRequest* request, gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->guarded([&] { shell->run_open_dialog(asking, request); });
        return TRUE;
      }),
      this);
  // The page (or a WebDriver session) asks to close: close its window like the user would.
  g_signal_connect(view, "close",
                   G_CALLBACK(+[](WebKitWebView* closing, gpointer) { close_after_page(closing); }), nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     std::fprintf(stderr, "[shell] the web process ended (reason %d)\n",
                                  static_cast<int>(reason));
                   }),
                   nullptr);
  return view;
}

GtkWindow* GtkShell::create_window(const context::WindowSettings& settings) {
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
  paint_saved_theme(window, view);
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

/// Until the page paints, the window and its web view show the saved theme's background, not the
/// toolkit's light grey and the view's white.
void GtkShell::paint_saved_theme(GtkWindow* window, WebKitWebView* view) {
  const auto colour = window_background(folders_.app_local_data);
  if (!colour) return;
  const GdkRGBA rgba{colour->red / 255.0, colour->green / 255.0, colour->blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour->red, colour->green,
                colour->blue);
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, css, -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void GtkShell::set_default_icon(GtkWindow* window) {
  const auto& icon = app_.context().default_window_icon;
  if (icon.width <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
  // The pixel buffer borrows the context's pixels, which live as long as the application.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void GtkShell::on_window_destroyed(GtkWindow* window) {
  const auto* label = static_cast<const std::string*>(g_object_get_data(G_OBJECT(window), "qm-window-label"));
  if (!label) return;
  windows_.erase(*label);
  views_.erase(*label);
  // Closing window "main" ends the program.
  if (*label == "main") {
    exit_code_ = 0;
    stop();
  }
}

void GtkShell::on_automation_started(WebKitAutomationSession* session) {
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
WebKitWebView* GtkShell::web_view_for_automation() {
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

}  // namespace qm::shell
