// "plugin:process|…": exit and restart.
#include <cstdint>

#include "core/plugin_args.h"
#include "core/service_plugins.h"

namespace qm::shell {
namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool handle(App& app, Invoke& call) override {
    const auto command = command_of(call);
    if (command != "exit" && command != "restart") return false;
    answering(call, [&] {
      Platform& platform = platform_or_throw(app, "process control");
      if (command == "exit") {
        const Json code = call.args().is_object() ? call.args().value("code", Json(0)) : Json(0);
        if (!code.is_number_integer() || code.get<std::int64_t>() < INT32_MIN ||
            code.get<std::int64_t>() > INT32_MAX ||
            (code.is_number_unsigned() && code.get<std::uint64_t>() > INT32_MAX))
          throw CommandError("invalid arguments: `code` must be an integer");
        call.resolve(nullptr);
        platform.exit(code.get<int>());
        return;
      }
      // The program at the path it was started from: after an update, the new one. The
      // single-instance lock passes to it; when it cannot start, this process keeps the lock
      // and runs on.
      if (auto failure = app.restart([](const App::RestartHandoff& handoff) {
            return spawn_program(started_executable(), handoff.inherited_fds, handoff.environment);
          }))
        throw CommandError("restart failed: " + *failure);
      call.resolve(nullptr);
      platform.exit(0);
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace qm::shell
