// "plugin:dialog|save": the save-file dialog.
#include "core/plugin_args.h"
#include "core/save_choices.h"
#include "core/service_plugins.h"

namespace qm::shell {
namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  // Puts the state in place that handle looks up for each save dialog.
  void setup(App& app) override { app.state().manage(SaveChoices{}); }
  bool handle(App& app, Invoke& call) override {
    if (command_of(call) != "save") return false;
    answering(call, [&] {
      const Json& args = call.args();
      SaveDialogOptions options;
      // An argument that is absent or of the wrong type leaves its option at the default, and the
      // dialog still opens.
      if (args.is_object()) {
        if (args.contains("title") && args["title"].is_string()) options.title = args["title"];
        if (args.contains("defaultPath") && args["defaultPath"].is_string())
          options.default_path = args["defaultPath"];
        if (args.contains("filters") && args["filters"].is_array()) {
          for (const auto& filter : args["filters"]) {
            DialogFilter entry;
            // A filter that is no object still adds an entry, with an empty name and no
            // extensions.
            entry.name = filter.is_object() ? filter.value("name", std::string()) : std::string();
            if (filter.is_object() && filter.contains("extensions") && filter["extensions"].is_array())
              for (const auto& ext : filter["extensions"])
                if (ext.is_string()) entry.extensions.push_back(ext);
            options.filters.push_back(std::move(entry));
          }
        }
      }
      Platform& platform = platform_or_throw(app, "the save dialog");
      // The user may answer after handle has returned, so the call is detached first and the
      // callback captures its handle by value, not by a reference to a local.
      auto later = call.detach();
      SaveChoices* choices = app.try_state<SaveChoices>();
      platform.show_save_dialog(options, [later, choices](std::optional<std::string> chosen) {
        // The path is noted before the page hears of it. A cancelled dialog notes nothing and
        // resolves to null.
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
