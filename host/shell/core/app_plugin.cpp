// "plugin:app|…": the version, names and identifier of the program.
#include "core/plugin_args.h"
#include "core/service_plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(App& app, Invoke& call) override {
    const auto command = command_of(call);
    const auto& config = app.context().config;
    if (command == "version") return call.resolve(config.version), true;
    if (command == "name") return call.resolve(config.product_name), true;
    if (command == "identifier") return call.resolve(config.identifier), true;
    if (command == "shell_version") return call.resolve(kShellVersion), true;
    // Run from a build or an unpacked folder: no installer package format to report.
    if (command == "bundle_type") return call.resolve(nullptr), true;
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace qm::shell
