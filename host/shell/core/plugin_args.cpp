/*
 * Reads the arguments of a page call and looks up the desktop services, throwing CommandError when
 * something is wrong or absent. Callers run these helpers inside `answering`, which turns the
 * error into a rejection.
 */
#include "core/plugin_args.h"

namespace qm::shell {

std::string string_arg(const Json& args, const char* key) {
  if (!args.is_object()) throw CommandError("invalid arguments: expected an object");
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string())
    throw CommandError(std::string("invalid arguments: missing string `") + key + "`");
  return found->get<std::string>();
}

// Unlike string_arg, this treats a missing key, a null or arguments that are no object as false;
// only a value of another type is an error.
bool bool_arg(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return false;
  if (!found->is_boolean())
    throw CommandError(std::string("invalid arguments: `") + key + "` must be a boolean");
  return found->get<bool>();
}

std::string_view command_of(const Invoke& call) {
  std::string_view name = call.command();
  // "plugin:process|exit" gives "exit". Without a "|", npos + 1 wraps to 0 and the whole name is
  // returned.
  return name.substr(name.find('|') + 1);
}

Platform& platform_or_throw(const App& app, std::string_view what) {
  if (!app.platform()) throw CommandError(std::string(what) + " is not available in this shell");
  return *app.platform();
}

}  // namespace qm::shell
