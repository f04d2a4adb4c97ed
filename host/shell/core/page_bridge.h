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

/// The request header that carries the byte path's body key. The host reads a write's body only
/// when the request carries the key: only the body guard holds it, and the guard sends only
/// bodies that are bytes or text. Any other body (a Blob from a worker, from a frame without the
/// guard, by XMLHttpRequest) is refused before the host touches it: WebKit cannot hand such a body to the
/// scheme handler (reading it ends the program, or yields nothing at all).
inline constexpr std::string_view kBridgeBodyKeyHeader = "X-QM-Bridge-Body";

/// A fresh body key: 32 lower-case hexadecimal digits from the system's random source.
std::string new_bridge_body_key();

/// Whether `given` (the header's value, null when absent) is `key`, compared in constant time.
bool bridge_body_key_matches(std::string_view key, const char* given);

/// Added at document start to every frame of application-scheme pages, holding `key` (which no
/// page script can reach): `fetch` to the byte path reads a body that refers to a blob (Blob,
/// File, FormData) into bytes first, then sends it with the key; a body that is still not bytes
/// or text is refused. XMLHttpRequest refuses such bodies and never carries the key; beacons to
/// the byte path are not sent. `key` must be as `new_bridge_body_key` makes it.
std::string bridge_body_guard_script(std::string_view key);

}  // namespace qm::shell
