// Page calls (the script message handler with reply) and host events (a function call on every
// application page).
#include <cstdio>

#include "core/bridge.h"
#include "core/page_bridge.h"
#include "gtk/gtk_shell.h"

namespace qm::shell {
namespace {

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

}  // namespace

/// Text handed to GLib and WebKit must be valid UTF-8; error texts can quote paths that are not.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(fixed);
  g_free(fixed);
  return result;
}

/// Sends one event to every application page of every window, as two string arguments of a
/// function call (the name and the payload's JSON text); the page drops it when nobody listens.
void GtkShell::deliver_event(const std::string& event, const Json& payload) {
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
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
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
std::string GtkShell::label_of(WebKitWebView* view) const {
  for (const auto& [label, known] : views_)
    if (known == view) return label;
  return {};
}

CallerContext GtkShell::caller_of(WebKitWebView* view) const {
  CallerContext caller;
  caller.window_label = label_of(view);
  if (!caller.window_label.empty())
    if (const char* uri = webkit_web_view_get_uri(view)) caller.page_uri = uri;
  return caller;
}

void GtkShell::on_page_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply) {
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

WebKitUserContentManager* GtkShell::new_content_manager() {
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
  WebKitUserScript* guard = webkit_user_script_new(
      bridge_body_guard_script(bridge_body_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, guard);
  webkit_user_script_unref(guard);
  return manager;
}

}  // namespace qm::shell
