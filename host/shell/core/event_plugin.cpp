// "plugin:event|…": listen, unlisten, emit and emit_to.
#include <cstdint>

#include "core/plugin_args.h"
#include "core/service_plugins.h"

namespace qm::shell {
namespace {

/// The host sends every event to the page; the page's bridge keeps its listeners. `listen`
/// passes the grant and hands out an id, so a page's subscription is an allowed call like any other.
class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool handle(App& app, Invoke& call) override {
    const auto command = command_of(call);
    answering(call, [&] {
      if (command == "listen") {
        string_arg(call.args(), "event");
        call.resolve(++last_id_);
      } else if (command == "unlisten") {
        string_arg(call.args(), "event");
        call.resolve(nullptr);
      } else if (command == "emit" || command == "emit_to") {
        const auto event = string_arg(call.args(), "event");
        const Json payload = call.args().value("payload", Json());
        if (command == "emit" || string_arg(call.args(), "target") == "main") app.emit(event, payload);
        call.resolve(nullptr);
      }
    });
    return call.answered();
  }

 private:
  std::uint64_t last_id_ = 0;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace qm::shell
