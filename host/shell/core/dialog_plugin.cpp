// "plugin:dialog|save": the save-file dialog.
#include <filesystem>
#include <string>
#include <vector>

#include "core/plugin_args.h"
#include "core/save_choices.h"
#include "core/service_plugins.h"

namespace qm::shell {
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

/// The chosen path, with the first filter's extension added when the name typed ends in none of
/// the filters' extensions: the dialog answers a name as typed, and "forest" saved as an asset
/// pack must be "forest.qmpack" for the program to open it again. A filter of any name ("*"), or
/// none, leaves the path as it is.
std::string with_filter_extension(const std::string& path, const std::vector<DialogFilter>& filters) {
  const std::string name = ascii_lower(std::filesystem::path(path).filename().string());
  if (name.empty()) return path;
  std::string first;
  for (const auto& filter : filters) {
    for (const auto& extension : filter.extensions) {
      if (extension.empty() || extension == "*") return path;
      if (first.empty()) first = extension;
      const std::string suffix = "." + ascii_lower(extension);
      if (name.ends_with(suffix)) return path;
    }
  }
  return first.empty() ? path : path + "." + first;
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  void setup(App& app) override { app.state().manage(SaveChoices{}); }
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
      SaveChoices* choices = app.try_state<SaveChoices>();
      platform.show_save_dialog(
          options, [later, choices, filters = options.filters](std::optional<std::string> chosen) {
            if (chosen) chosen = with_filter_extension(*chosen, filters);
            if (chosen && choices) choices->remember(*chosen);
            later->resolve(chosen ? Json(*chosen) : Json(nullptr));
          });
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace qm::shell
