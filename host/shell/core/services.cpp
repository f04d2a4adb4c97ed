#include "core/services.h"

#include <filesystem>

#include "core/asset_protocol.h"
#include "core/fs_ops.h"
#include "core/page_bridge.h"
#include "core/plugins.h"

namespace qm::shell {
namespace fs = std::filesystem;
namespace {

std::string string_arg(const Json& args, const char* key) {
  if (!args.is_object()) throw CommandError("invalid arguments: expected an object");
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string())
    throw CommandError(std::string("invalid arguments: missing string `") + key + "`");
  return found->get<std::string>();
}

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
  return name.substr(name.find('|') + 1);
}

/// Runs `body` and turns a `CommandError` into the call's rejection.
template <class Body>
void answering(Invoke& call, Body&& body) {
  try {
    body();
  } catch (const CommandError& error) {
    call.reject(error.what());
  }
}

// ---- app ---------------------------------------------------------------------------------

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

// ---- event -------------------------------------------------------------------------------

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

// ---- path --------------------------------------------------------------------------------

std::string without_trailing_separator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string normalized(std::string_view path) {
  if (path.empty()) return ".";
  auto text = fs::path(path).lexically_normal().string();
  return text.empty() ? "." : without_trailing_separator(text);
}

std::string dirname_of(std::string_view path) {
  std::string text = without_trailing_separator(std::string(path));
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return without_trailing_separator(text.substr(0, slash));
}

std::string basename_of(std::string_view path) {
  std::string text = without_trailing_separator(std::string(path));
  if (text == "/") return "";
  const auto slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool handle(App& app, Invoke& call) override {
    const auto command = command_of(call);
    const Json& args = call.args();
    answering(call, [&] {
      if (command == "resolve_directory") {
        const auto code = args.is_object() ? args.value("directory", Json()) : Json();
        if (!code.is_number_integer() || code.get<int>() != kAppLocalDataDirectory)
          throw CommandError("unknown base directory: " + code.dump());
        if (app.scope_dirs().app_local_data.empty()) throw CommandError("no application data folder");
        call.resolve(app.scope_dirs().app_local_data.string());
      } else if (command == "join" || command == "resolve") {
        if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
          throw CommandError("invalid arguments: missing array `paths`");
        std::string joined = command == "resolve" ? fs::current_path().string() : "";
        for (const auto& part : args["paths"]) {
          if (!part.is_string()) throw CommandError("invalid arguments: `paths` must hold strings");
          const auto& text = part.get_ref<const std::string&>();
          if (text.empty()) continue;
          if (command == "resolve" && text.front() == '/')
            joined = text;
          else
            joined += (joined.empty() || joined.back() == '/' ? "" : "/") + text;
        }
        call.resolve(normalized(joined));
      } else if (command == "dirname") {
        call.resolve(dirname_of(string_arg(args, "path")));
      } else if (command == "basename") {
        auto base = basename_of(string_arg(args, "path"));
        if (args.contains("ext") && args["ext"].is_string()) {
          const auto& ext = args["ext"].get_ref<const std::string&>();
          if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
            base.resize(base.size() - ext.size());
        }
        call.resolve(base);
      } else if (command == "extname") {
        const auto base = basename_of(string_arg(args, "path"));
        const auto dot = base.rfind('.');
        call.resolve(dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot));
      } else if (command == "is_absolute") {
        call.resolve(string_arg(args, "path").starts_with('/'));
      } else if (command == "normalize") {
        call.resolve(normalized(string_arg(args, "path")));
      }
    });
    return call.answered();
  }
};

// ---- fs ----------------------------------------------------------------------------------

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

// ---- opener, shell, dialog, process -------------------------------------------------------

Platform& platform_or_throw(const App& app, std::string_view what) {
  if (!app.platform()) throw CommandError(std::string(what) + " is not available in this shell");
  return *app.platform();
}

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return opener_link_script(); }
  bool handle(App& app, Invoke& call) override {
    if (command_of(call) != "open_path") return false;
    answering(call, [&] {
      const auto path = string_arg(call.args(), "path");
      if (!call.scope().allows(path)) throw CommandError("forbidden path: " + path);
      // Folders only: the default handler of a file may run it.
      std::error_code error;
      const auto resolved = fs::canonical(path, error);
      if (error || !fs::is_directory(resolved, error))
        throw CommandError("not a folder: " + path + " (only folders are opened)");
      if (auto failure = platform_or_throw(app, "opening a folder").open_uri(file_uri(resolved.string())))
        throw CommandError(*failure);
      call.resolve(nullptr);
    });
    return true;
  }
};

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  std::string page_script() const override { return shell_link_script(); }
  bool handle(App& app, Invoke& call) override {
    if (command_of(call) != "open") return false;
    answering(call, [&] {
      const auto url = string_arg(call.args(), "url");
      if (!is_openable_url(url))
        throw CommandError("refusing to open " + url + ": only http, https, mailto and tel");
      if (auto failure = platform_or_throw(app, "opening a link").open_uri(url)) throw CommandError(*failure);
      call.resolve(nullptr);
    });
    return true;
  }
};

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool handle(App& app, Invoke& call) override {
    if (command_of(call) != "save") return false;
    answering(call, [&] {
      const Json& args = call.args();
      SaveDialogOptions options;
      if (args.is_object()) {
        if (args.contains("title") && args["title"].is_string()) options.title = args["title"];
        if (args.contains("defaultPath") && args["defaultPath"].is_string())
          options.default_path = args["defaultPath"];
        if (args.contains("filters") && args["filters"].is_array()) {
          for (const auto& filter : args["filters"]) {
            DialogFilter entry;
            entry.name = filter.is_object() ? filter.value("name", std::string()) : std::string();
            if (filter.is_object() && filter.contains("extensions") && filter["extensions"].is_array())
              for (const auto& ext : filter["extensions"])
                if (ext.is_string()) entry.extensions.push_back(ext);
            options.filters.push_back(std::move(entry));
          }
        }
      }
      Platform& platform = platform_or_throw(app, "the save dialog");
      auto later = call.detach();
      platform.show_save_dialog(options, [later](std::optional<std::string> chosen) {
        later->resolve(chosen ? Json(*chosen) : Json(nullptr));
      });
    });
    return true;
  }
};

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
        if (!code.is_number_integer()) throw CommandError("invalid arguments: `code` must be an integer");
        call.resolve(nullptr);
        platform.exit(code.get<int>());
        return;
      }
      // The next process must find the single-instance lock free, or it would hand over to this one.
      app.prepare_restart();
      if (auto failure = spawn_self()) throw CommandError("restart failed: " + *failure);
      call.resolve(nullptr);
      platform.exit(0);
    });
    return true;
  }
};

// ---- byte path ---------------------------------------------------------------------------

context::SchemeResponse text_response(int status, const std::string& text) {
  context::SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}};
  response.body = std::make_shared<const std::string>(text);
  return response;
}

struct ParsedByteRequest {
  std::string command;  // "read_file" or "write_file"
  std::string path;
  std::optional<context::SchemeResponse> refusal;
  PathScope scope;
};

ParsedByteRequest parse_byte_request(const App& app, const ByteRequest& request,
                                     const CallerContext& caller) {
  ParsedByteRequest parsed;
  if (!is_bridge_bytes_uri(request.uri)) {
    parsed.refusal = text_response(404, "not a bridge address: " + request.uri);
    return parsed;
  }
  std::string_view rest = std::string_view(request.uri).substr(kBridgeBytesPrefix.size());
  const auto question = rest.find('?');
  parsed.command = std::string(rest.substr(0, question));
  const char* method = parsed.command == "read_file"    ? "GET"
                       : parsed.command == "write_file" ? "POST"
                                                        : nullptr;
  if (!method) {
    parsed.refusal = text_response(404, "no bridge operation " + parsed.command);
    return parsed;
  }
  if (request.method != method) {
    parsed.refusal = text_response(405, parsed.command + " expects " + method);
    return parsed;
  }
  std::optional<std::string> path;
  if (question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty() && !path) {
      const auto amp = query.find('&');
      const auto pair = query.substr(0, amp);
      if (pair.starts_with("path=")) {
        path = percent_decode(pair.substr(5));
        if (!path) {
          parsed.refusal = text_response(400, "malformed escape in path");
          return parsed;
        }
      }
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }
  if (!path) {
    parsed.refusal = text_response(400, "missing path");
    return parsed;
  }
  parsed.path = std::move(*path);
  if (request.body.size() > kMaxBridgeBodyBytes) {
    parsed.refusal = text_response(413, "file too large for " + parsed.command);
    return parsed;
  }
  auto check = app.authority().check("plugin:fs|" + parsed.command, caller);
  if (!check.allowed()) {
    parsed.refusal = text_response(403, check.error);
    return parsed;
  }
  parsed.scope = std::move(check.scope);
  return parsed;
}

context::SchemeResponse do_byte_work(const std::string& command, const PathScope& scope,
                                     const std::string& path, const std::string& body) {
  try {
    context::SchemeResponse response;
    response.headers = {{"Cache-Control", "no-store"}};
    if (command == "read_file") {
      response.mime_type = "application/octet-stream";
      response.body = std::make_shared<const std::string>(fsops::read_file(scope, path));
    } else {
      fsops::write_file(scope, path, body);
      response.mime_type = "application/octet-stream";
    }
    return response;
  } catch (const CommandError& error) {
    const std::string text = error.what();
    return text_response(text.starts_with("forbidden path") ? 403 : 500, text);
  }
}

}  // namespace

bool is_openable_url(std::string_view url) {
  // kShellOpenPattern matched by hand: std::regex recurses once per character and overflows the
  // stack on a long address, which any page could send.
  std::string_view rest;
  bool known = false;
  for (const std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(scheme)) {
      rest = url.substr(scheme.size());
      known = true;
      break;
    }
  }
  if (!known || rest.size() < 2) return false;
  // "\w+" then ".+": a word character, at least one more character, and no line break anywhere.
  const char first = rest.front();
  const bool word = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                    (first >= '0' && first <= '9') || first == '_';
  return word && rest.find_first_of("\r\n") == std::string_view::npos;
}

bool is_bridge_bytes_uri(std::string_view uri) { return uri.starts_with(kBridgeBytesPrefix); }

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : absolute_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

context::SchemeResponse serve_byte_request(const App& app, const ByteRequest& request,
                                           const CallerContext& caller) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) return std::move(*parsed.refusal);
  return do_byte_work(parsed.command, parsed.scope, parsed.path, request.body);
}

void serve_byte_request_async(App& app, ByteRequest request, const CallerContext& caller,
                              std::function<void(context::SchemeResponse)> done) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) {
    done(std::move(*parsed.refusal));
    return;
  }
  auto shared_done = std::make_shared<std::function<void(context::SchemeResponse)>>(std::move(done));
  app.run_on_worker([post = app.main_thread_poster(), parsed = std::move(parsed),
                     body = std::move(request.body), shared_done]() mutable {
    auto response = std::make_shared<context::SchemeResponse>(
        do_byte_work(parsed.command, parsed.scope, parsed.path, body));
    // `done` holds the scheme request, which only the main thread may release.
    auto reply = [shared_done = std::move(shared_done), response] { (*shared_done)(std::move(*response)); };
    if (post)
      post(std::move(reply));
    else
      reply();
  });
}

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<AppPlugin>());
  plugins.push_back(std::make_unique<EventPlugin>());
  plugins.push_back(std::make_unique<PathPlugin>());
  return plugins;
}

std::vector<std::unique_ptr<Plugin>> make_service_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<OpenerPlugin>());
  plugins.push_back(std::make_unique<FsPlugin>());
  plugins.push_back(std::make_unique<DialogPlugin>());
  plugins.push_back(std::make_unique<ShellPlugin>());
  plugins.push_back(std::make_unique<ProcessPlugin>());
  return plugins;
}

}  // namespace qm::shell
