#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"

namespace qm::shell {

/// Bounds of a page message, checked before a value is built from it.
struct JsonLimits {
  std::size_t max_bytes = 64 * 1024 * 1024;
  std::size_t max_depth = 128;
};

struct BoundedJson {
  std::optional<Json> value;
  /// Why there is no value: too large, nested too deeply, or not JSON.
  std::string error;
};

/// Parses untrusted JSON text: the size is checked first and the nesting depth while parsing,
/// so no deep value is ever built (copying or destroying one would overflow the stack).
BoundedJson parse_bounded_json(std::string_view text, const JsonLimits& limits = {});

/// The answer to one page message: the result as JSON text, or an error text.
struct BridgeReply {
  bool ok = false;
  std::string text;
};
using BridgeReplyFn = std::function<void(BridgeReply)>;

/// One page message, on the main thread: JSON text of the form {"cmd": <string>, "args": <any>}
/// ("args" may be left out and is then {}). The call passes `App::dispatch`; `reply` is called
/// exactly once, on the main thread, possibly after this function returned. Malformed or
/// oversized input is answered with an error text, never a crash.
void handle_page_message(App& app, std::string_view message, const CallerContext& caller, BridgeReplyFn reply,
                         const JsonLimits& limits = {});

/// JSON text of a value for the page; invalid UTF-8 in strings becomes U+FFFD.
std::string to_page_json(const Json& value);

}  // namespace qm::shell
