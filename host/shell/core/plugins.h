#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"

namespace qm::shell {

/// Receives a second launch's arguments (its program path first) and working directory.
using SecondInstanceCallback =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

/// How a launch finds an already running instance and hands its command line over. The
/// platform back-end supplies it; without one every launch runs as an independent instance.
class InstanceHandover {
 public:
  virtual ~InstanceHandover() = default;
  /// Called while the application is built. Either claims the first-instance role (and later
  /// delivers hand-overs through `on_second_instance` on the main thread), or hands this
  /// launch over and ends the process with exit code 0.
  virtual void claim_or_hand_over(App& app, SecondInstanceCallback on_second_instance) = 0;
};

/// Single-instance hand-over; registered first so a second launch ends before any window exists.
class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(SecondInstanceCallback callback, std::shared_ptr<InstanceHandover> handover = {})
      : callback_(std::move(callback)), handover_(std::move(handover)) {}
  std::string_view name() const override { return "single-instance"; }
  void setup(App& app) override {
    if (handover_) handover_->claim_or_hand_over(app, callback_);
  }

 private:
  SecondInstanceCallback callback_;
  std::shared_ptr<InstanceHandover> handover_;
};

/// A plug-in known by name whose commands are served by a handler that can be supplied later.
/// Without a handler the plug-in answers no command.
class NamedPlugin final : public Plugin {
 public:
  using Handler = std::function<bool(App&, Invoke&)>;
  NamedPlugin(std::string name, Handler handler = {}, std::string page_script = {})
      : name_(std::move(name)), handler_(std::move(handler)), page_script_(std::move(page_script)) {}
  std::string_view name() const override { return name_; }
  bool handle(App& app, Invoke& call) override { return handler_ && handler_(app, call); }
  std::string page_script() const override { return page_script_; }

 private:
  std::string name_;
  Handler handler_;
  std::string page_script_;
};

/// The shell's plug-ins that serve the page, in the order the host registers them after the
/// single-instance plug-in: opener, file system, dialogs, shell, process.
std::vector<std::unique_ptr<Plugin>> make_service_plugins();

/// The updater plug-in with its default options; validates the configuration's updater settings.
/// Returns an error text instead of a plug-in when they are malformed.
struct UpdaterPluginResult {
  std::unique_ptr<Plugin> plugin;
  std::string error;
};
UpdaterPluginResult make_updater_plugin(const context::AppContext& context);

}  // namespace qm::shell
