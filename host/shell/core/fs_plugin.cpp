// "plugin:fs|…": file operations under the call's scope, run on worker threads.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "core/fs_ops.h"
#include "core/json_bson.h"
#include "core/minisign.h"
#include "core/plugin_args.h"
#include "core/save_choices.h"
#include "core/service_plugins.h"
#include "core/services.h"
#include "core/web_export.h"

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

/// The player archive the page's export starts from, as the host serves it.
constexpr std::string_view kPlayerArchivePath = "/game-container.zip";
/// Progress of a running web export: {"done", "total"} entries written.
constexpr const char* kWebExportProgressEvent = "web-export-progress";
// The shortest time between two progress events of a web export (about a frame), but for its last.
constexpr std::chrono::milliseconds kProgressInterval{16};

/// The player archive's bytes, unpacked from the embedded front end once and kept: a later export
/// of the session starts writing at once.
std::shared_ptr<const std::string> player_archive(
    const std::shared_ptr<const context::AssetProvider>& assets) {
  static std::mutex mutex;
  static std::shared_ptr<const std::string> kept;
  std::lock_guard lock(mutex);
  if (kept) return kept;
  if (!assets) throw CommandError("Game container not found.");
  auto player = assets->serve(kPlayerArchivePath);
  if (player.status != 200 || !player.body) throw CommandError("Game container not found.");
  kept = player.body;
  return kept;
}

/// "write_web_export": the exported game written by the host. The target is the file the user
/// picked in the save dialog (writable once wherever it lies) or a path in scope; the asset files
/// come from the project's asset folder ("assetFolder", "files"), the player from the host's own
/// front end. The story comes as its JSON text ("storyText" inline, or "storyTextFile", a file
/// in scope: one the page wrote, or the project's story file, which must then still be at
/// "storyTextVersion") with the strings to replace ("replacements", reference -> address) and
/// where its map records lie in it ("storyRecords", [offset, length] pairs in bytes, optional),
/// encoded here beside the worker, the records on threads of their own; a text the encoder refuses
/// answers an error starting with `kStoryTextRefusedPrefix`, and the page then sends the BSON
/// itself: "gameDataBase64" inline, or "gameData", a file in scope.
std::function<Json()> web_export_work(App& app, const Json& args, PathScope scope) {
  std::string target = string_arg(args, "path");
  // The story's bytes: inline (base64) or the path of a file in scope; or its text to encode.
  std::optional<std::string> inline_story;
  std::string game_data;
  std::optional<std::string> story_text;
  std::string story_text_file;
  std::optional<std::string> story_text_version;
  webexport::Replacements replacements;
  std::vector<webexport::TextSpan> story_records;
  const bool from_text = args.contains("storyText") || args.contains("storyTextFile");
  if (from_text) {
    if (args.contains("storyText"))
      story_text = string_arg(args, "storyText");
    else
      story_text_file = string_arg(args, "storyTextFile");
    if (args.contains("storyTextVersion")) story_text_version = string_arg(args, "storyTextVersion");
    if (!args.contains("replacements") || !args["replacements"].is_object())
      throw CommandError("invalid arguments: replacements must be an object of strings");
    for (const auto& [from, to] : args["replacements"].items()) {
      if (!to.is_string()) throw CommandError("invalid arguments: replacements must be an object of strings");
      replacements.emplace(from, to.get<std::string>());
    }
    if (args.contains("storyRecords")) {
      const Json& records = args["storyRecords"];
      const auto is_count = [](const Json& value) { return value.is_number_unsigned(); };
      if (!records.is_array())
        throw CommandError("invalid arguments: storyRecords must be an array of [offset, length] pairs");
      for (const auto& record : records) {
        if (!record.is_array() || record.size() != 2 || !is_count(record[0]) || !is_count(record[1]))
          throw CommandError("invalid arguments: storyRecords must be an array of [offset, length] pairs");
        story_records.push_back({record[0].get<std::size_t>(), record[1].get<std::size_t>()});
      }
    }
  } else if (args.contains("gameDataBase64")) {
    inline_story = base64_decode(string_arg(args, "gameDataBase64"));
    if (!inline_story) throw CommandError("invalid arguments: gameDataBase64 is not base64");
  } else {
    game_data = string_arg(args, "gameData");
  }
  std::string folder = string_arg(args, "assetFolder");
  std::vector<std::string> files;
  if (!args.contains("files") || !args["files"].is_array())
    throw CommandError("invalid arguments: files must be an array of strings");
  for (const auto& file : args["files"]) {
    if (!file.is_string()) throw CommandError("invalid arguments: files must be an array of strings");
    files.push_back(file.get<std::string>());
  }
  PathScope write_scope = scope;
  std::optional<std::filesystem::path> picked;
  if (auto* choices = app.try_state<SaveChoices>())
    if (auto chosen = choices->take(target); chosen && !scope.allows(target)) {
      write_scope.allow_exactly(*chosen);
      picked = std::move(chosen);
    }
  auto assets = app.context().assets;
  // Progress goes to the page from the main thread.
  auto post = app.main_thread_poster();
  App* owner = &app;
  return [scope, write_scope = std::move(write_scope), target = std::move(target),
          game_data = std::move(game_data), inline_story = std::move(inline_story), from_text,
          story_text = std::move(story_text), story_text_file = std::move(story_text_file),
          story_text_version = std::move(story_text_version), replacements = std::move(replacements),
          story_records = std::move(story_records), folder = std::move(folder), files = std::move(files),
          assets, post, owner, picked = std::move(picked)]() -> Json {
    // The story's text is encoded beside the writing of the entries before it.
    std::future<std::string> encoded;
    if (from_text)
      encoded = std::async(std::launch::async, [&scope, &story_text, &story_text_file, &story_text_version,
                                                &replacements, &story_records] {
        if (story_text)
          return webexport::json_to_bson(*story_text, replacements, story_records,
                                         webexport::encoding_threads());
        std::string version;
        std::string text = fsops::read_file(scope, story_text_file, &version);
        // The records' places are those of the version the page knows; a save since moved them.
        if (story_text_version && version != *story_text_version)
          throw webexport::StoryTextRefused(story_text_file + " changed since the page saved it");
        return webexport::json_to_bson(text, replacements, story_records, webexport::encoding_threads());
      });
    std::string story;
    if (!from_text) story = inline_story ? *inline_story : fsops::read_file(scope, game_data);
    webexport::ExportSources sources{{}, folder, files, story, {}};
    if (from_text) sources.make_game_data = [&encoded] { return encoded.get(); };
    webexport::ExportProgress progress;
    if (post)
      progress = webexport::throttled(
          [post, owner](std::size_t done, std::size_t total) {
            post([owner, done, total] {
              owner->emit(kWebExportProgressEvent, Json{{"done", done}, {"total", total}});
            });
          },
          kProgressInterval);
    try {
      const auto player = player_archive(assets);
      sources.player_archive = *player;
      // The call's scope, and the picked target exactly.
      webexport::write_web_export(write_scope, target, sources, progress, std::time(nullptr));
    } catch (const webexport::StoryTextRefused& refused) {
      // The target is left as it was: the page asks again with the story's bytes, to the same pick. The
      // pick is given back before the refusal reaches the page (tasks reach the main thread in
      // the order they are posted).
      if (picked) {
        auto give_back = [owner, path = picked->string()] {
          if (auto* choices = owner->try_state<SaveChoices>()) choices->remember(path);
        };
        if (post)
          post(give_back);
        else
          give_back();
      }
      throw CommandError(refused.what());
    }
    return nullptr;
  };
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
      } else if (command == "write_web_export") {
        work = web_export_work(app, args, std::move(scope));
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
