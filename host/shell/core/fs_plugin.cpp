// "plugin:fs|…": file operations under the call's scope, run on worker threads.
#include <functional>

#include "core/fs_ops.h"
#include "core/plugin_args.h"
#include "core/service_plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

Json entries_json(const std::vector<DirEntry>& entries) {
  Json list = Json::array();
  for (const auto& entry : entries)
    list.push_back({{"name", entry.name},
                    {"isDirectory", entry.is_directory},
                    {"isFile", entry.is_file},
                    {"isSymlink", entry.is_symlink}});
  return list;
}

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  bool handle(App& app, Invoke& call) override {
    const std::string command(command_of(call));
    const Json& args = call.args();
    // Arguments are read here, on the main thread; the work captures copies only.
    PathScope scope = call.scope();
    ScopeDirs dirs = app.scope_dirs();
    std::function<Json()> work;
    try {
      if (command == "exists") {
        work = [scope, path = string_arg(args, "path")]() -> Json { return fsops::exists(scope, path); };
      } else if (command == "mkdir") {
        work = [scope, path = string_arg(args, "path"), recursive = bool_arg(args, "recursive")]() -> Json {
          fsops::make_dir(scope, path, recursive);
          return nullptr;
        };
      } else if (command == "read_dir") {
        work = [scope, path = string_arg(args, "path")]() -> Json {
          return entries_json(fsops::read_dir(scope, path));
        };
      } else if (command == "stat") {
        work = [scope, path = string_arg(args, "path")]() -> Json {
          const FileInfo info = fsops::stat(scope, path);
          return Json{{"isDirectory", info.is_directory},
                      {"isFile", info.is_file},
                      {"isSymlink", info.is_symlink},
                      {"size", info.size}};
        };
      } else if (command == "read_text_file") {
        work = [scope, path = string_arg(args, "path")]() -> Json { return fsops::read_file(scope, path); };
      } else if (command == "write_text_file") {
        work = [scope, path = string_arg(args, "path"), contents = string_arg(args, "contents")]() -> Json {
          fsops::write_file(scope, path, contents);
          return nullptr;
        };
      } else if (command == "rename") {
        work = [scope, dirs, from = string_arg(args, "oldPath"), to = string_arg(args, "newPath")]() -> Json {
          fsops::rename(scope, dirs, from, to);
          return nullptr;
        };
      } else if (command == "remove") {
        work = [scope, dirs, path = string_arg(args, "path"),
                recursive = bool_arg(args, "recursive")]() -> Json {
          fsops::remove(scope, dirs, path, recursive);
          return nullptr;
        };
      } else if (command == "read_file" || command == "write_file") {
        throw CommandError("plugin:fs|" + command + " carries bytes over " + std::string(kBridgeBytesPrefix) +
                           command + ", not over messages");
      } else {
        return false;
      }
    } catch (const CommandError& error) {
      call.reject(error.what());
      return true;
    }
    app.run_blocking(call, std::move(work));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace qm::shell
