#pragma once

#include <string>
#include <string_view>

#include "core/app.h"
#include "core/fs_ops.h"

namespace qm::shell {

/// Reading a page call's arguments: each helper throws `CommandError` with the page's text.
std::string string_arg(const Json& args, const char* key);
bool bool_arg(const Json& args, const char* key);
/// The command of "plugin:<name>|<command>".
std::string_view command_of(const Invoke& call);

/// Runs `body` and turns a `CommandError` into the call's rejection.
template <class Body>
void answering(Invoke& call, Body&& body) {
  try {
    body();
  } catch (const CommandError& error) {
    call.reject(error.what());
  }
}

/// The desktop services, or a `CommandError` naming `what` when none are connected.
Platform& platform_or_throw(const App& app, std::string_view what);

}  // namespace qm::shell
