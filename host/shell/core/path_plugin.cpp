// "plugin:path|…": the application-data folder and lexical path helpers.
#include <cstdint>
#include <filesystem>

#include "core/plugin_args.h"
#include "core/service_plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

// The size test keeps the root: "///" shrinks to "/" and not to an empty text.
std::string without_trailing_separator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string normalized(std::string_view path) {
  if (path.empty()) return ".";
  // Works on the text alone, without the disk: "a/b/../" becomes "a/" here and "a" after the trim.
  // A ".." after a symbolic link therefore removes the link's name, whatever it points to.
  auto text = fs::path(path).lexically_normal().string();
  return text.empty() ? "." : without_trailing_separator(text);
}

std::string dirname_of(std::string_view path) {
  std::string text = without_trailing_separator(std::string(path));
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  // Repeated separators leave one at the end of the cut: "/a//b" gives "/a/", trimmed to "/a".
  return without_trailing_separator(text.substr(0, slash));
}

std::string basename_of(std::string_view path) {
  std::string text = without_trailing_separator(std::string(path));
  // The root has no last component; this matches `dirname_of`, which answers "/" for it.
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
        // A missing argument becomes a null value, which fails both number tests below and is
        // refused.
        const auto code = args.is_object() ? args.value("directory", Json()) : Json();
        // Compared whole: a number out of range is refused, never cut to an `int`.
        const bool known = code.is_number_unsigned()  ? code.get<std::uint64_t>() == kAppLocalDataDirectory
                           : code.is_number_integer() ? code.get<std::int64_t>() == kAppLocalDataDirectory
                                                      : false;
        if (!known) throw CommandError("unknown base directory: " + code.dump());
        if (app.scope_dirs().app_local_data.empty()) throw CommandError("no application data folder");
        call.resolve(app.scope_dirs().app_local_data.string());
      } else if (command == "join" || command == "resolve") {
        if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
          throw CommandError("invalid arguments: missing array `paths`");
        // "resolve" starts at the process's working directory, so its answer is absolute even for
        // no parts; "join" starts empty and may stay relative.
        std::string joined = command == "resolve" ? fs::current_path().string() : "";
        for (const auto& part : args["paths"]) {
          if (!part.is_string()) throw CommandError("invalid arguments: `paths` must hold strings");
          const auto& text = part.get_ref<const std::string&>();
          if (text.empty()) continue;
          // An absolute part restarts "resolve": "a", "/b", "c" give "/b/c". For "join" it is just
          // another part: "a", "/b" give "a//b", which normalizing turns into "a/b".
          if (command == "resolve" && text.front() == '/')
            joined = text;
          else
            joined += (joined.empty() || joined.back() == '/' ? "" : "/") + text;
        }
        // With no parts, or only empty ones, "join" answers ".".
        call.resolve(normalized(joined));
      } else if (command == "dirname") {
        call.resolve(dirname_of(string_arg(args, "path")));
      } else if (command == "basename") {
        auto base = basename_of(string_arg(args, "path"));
        if (args.contains("ext") && args["ext"].is_string()) {
          const auto& ext = args["ext"].get_ref<const std::string&>();
          // The name must be longer than the extension: "a.txt" without ".txt" is "a", but a file
          // named ".txt" keeps its name.
          if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
            base.resize(base.size() - ext.size());
        }
        call.resolve(base);
      } else if (command == "extname") {
        const auto base = basename_of(string_arg(args, "path"));
        const auto dot = base.rfind('.');
        // Only the last dot counts, so "a.tar.gz" gives ".gz". A dot in first place marks a hidden
        // file, so ".bashrc" has no extension.
        call.resolve(dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot));
      } else if (command == "is_absolute") {
        call.resolve(string_arg(args, "path").starts_with('/'));
      } else if (command == "normalize") {
        call.resolve(normalized(string_arg(args, "path")));
      }
    });
    // An unknown command passes through the whole chain without resolving, and this result is what
    // tells it from a handled one.
    return call.answered();
  }
};

}  // namespace

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace qm::shell
