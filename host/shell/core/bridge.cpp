/*
 * Turns a page's JSON text into a command call and sends back one reply. The text is parsed under
 * size and depth bounds, its envelope is checked, and an Invoke goes through App::dispatch. Input
 * refused before that point is answered directly; later answers come through the call's two
 * callbacks, which share one reply function.
 */
#include "core/bridge.h"

#include <memory>

namespace qm::shell {
namespace {

// A type of its own, so the depth refusal is caught apart from the parser's Json::exception
// errors.
struct TooDeep {};

}  // namespace

BoundedJson parse_bounded_json(std::string_view text, const JsonLimits& limits) {
  BoundedJson result;
  if (text.size() > limits.max_bytes) {
    result.error = "message too large: " + std::to_string(text.size()) + " bytes, at most " +
                   std::to_string(limits.max_bytes);
    return result;
  }
  // The callback sees each container start with the depth it opens at; refusing there stops
  // the parse before anything deeper is built.
  const auto max_depth = static_cast<int>(limits.max_depth);
  const Json::parser_callback_t bound = [max_depth](int depth, Json::parse_event_t event, Json&) {
    // Depth counts the containers already open. With max_depth 8, eight nested arrays open at
    // depths 0 to 7 and pass; a ninth would open at 8 and is refused.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_depth)
      throw TooDeep{};
    return true;
  };
  try {
    result.value = Json::parse(text.begin(), text.end(), bound);
  } catch (const TooDeep&) {
    result.error = "message nested too deeply: more than " + std::to_string(limits.max_depth) + " levels";
  } catch (const Json::exception& error) {
    result.error = std::string("malformed message: ") + error.what();
  }
  return result;
}

std::string to_page_json(const Json& value) {
  // With dump's default strict handler, invalid UTF-8 in a result would throw here instead of
  // reaching the page.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void handle_page_message(App& app, std::string_view message, const CallerContext& caller, BridgeReplyFn reply,
                         const JsonLimits& limits) {
  auto parsed = parse_bounded_json(message, limits);
  if (!parsed.value) {
    reply({false, std::move(parsed.error)});
    return;
  }
  Json& envelope = *parsed.value;
  if (!envelope.is_object() || !envelope.contains("cmd") || !envelope["cmd"].is_string()) {
    reply({false, "malformed message: expected {\"cmd\": <string>, \"args\": <value>}"});
    return;
  }
  std::string command = envelope["cmd"].get<std::string>();
  Json args = Json::object();
  // An explicit null counts as left out, so {"cmd":"x","args":null} also gives the handler {}.
  if (auto found = envelope.find("args"); found != envelope.end() && !found->is_null())
    args = std::move(*found);
  // Both callbacks need the same reply, and it can be moved only once, so they share it.
  auto shared_reply = std::make_shared<BridgeReplyFn>(std::move(reply));
  Invoke call(
      std::move(command), std::move(args),
      [shared_reply](Json value) {
        (*shared_reply)({true, to_page_json(value)});
      },
      [shared_reply](std::string error) {
        (*shared_reply)({false, std::move(error)});
      });
  app.dispatch(call, caller);
  // A handler that returned without answering and without taking the call over leaves the
  // page waiting for ever; answer it instead.
  if (!call.answered()) call.reject("command " + call.command() + " was not answered");
}

}  // namespace qm::shell
