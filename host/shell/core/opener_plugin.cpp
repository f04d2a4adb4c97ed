// "plugin:opener|open_path": a folder in the system's file manager.
#include <filesystem>

#include "core/page_bridge.h"
#include "core/plugin_args.h"
#include "core/service_plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return opener_link_script(); }
  bool handle(App& app, Invoke& call) override {
    // Any other command returns false before an answer is given.
    if (command_of(call) != "open_path") return false;
    answering(call, [&] {
      const auto path = string_arg(call.args(), "path");
      // The scope resolves links and dots in the given path itself, so a link inside an allowed
      // folder that points outside it is judged by its target.
      if (!call.scope().allows(path)) throw CommandError("forbidden path: " + path);
      // Folders only: the default handler of a file may run it.
      std::error_code error;
      // `canonical` needs an existing path. A missing one sets `error` instead of throwing and is
      // reported below like a file.
      const auto resolved = fs::canonical(path, error);
      if (error || !fs::is_directory(resolved, error))
        throw CommandError("not a folder: " + path + " (only folders are opened)");
      // A filled result is the failure text; an empty one means the request went through.
      if (auto failure = platform_or_throw(app, "opening a folder").open_uri(file_uri(resolved.string())))
        throw CommandError(*failure);
      call.resolve(nullptr);
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace qm::shell
