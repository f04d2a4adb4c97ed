#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

/// The name of the script-message handler the page bridge posts its calls to
/// (`window.webkit.messageHandlers.<name>`).
inline constexpr std::string_view kBridgeHandlerName = "qmShell";

/// The page object `window.__QM_SHELL__`, added at document start to the top frame of
/// application-scheme pages (the script checks the frame and the origin itself as well):
/// `invoke(command, args)` posts the JSON text {"cmd", "args"} and answers the reply, rejecting
/// with the error text; `listen(event, handler)` subscribes through "plugin:event|listen" and
/// resolves to the function that stops listening. The script holds no value from the host.
std::string page_bridge_script();

/// The body of the function the host calls to deliver one event, with two string arguments:
/// `event` (the name) and `payload` (JSON text). Every handler listening to the name gets the
/// parsed payload in subscription order; with no listener the event is dropped.
std::string event_delivery_body();

/// The shell plug-in's page script: a left click on a link with target "_blank" never opens a
/// window; to an http, https, mailto or tel address it calls "plugin:shell|open".
std::string shell_link_script();

/// The opener plug-in's page script: a Ctrl-, Shift- or Meta-click on a link without target
/// "_blank" does not navigate; it asks "plugin:opener|open_url", which the grant decides.
std::string opener_link_script();

/// Added at document start to every frame of application-scheme pages: a body that refers to a
/// blob (Blob, File, FormData) on its way to the byte path is read into bytes first, since WebKit
/// cannot hand such a body to the scheme handler. XMLHttpRequest and beacons refuse them.
std::string bridge_body_guard_script();

}  // namespace qm::shell
