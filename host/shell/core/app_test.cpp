#include "core/app.h"

#include <gtest/gtest.h>

#include "core/builder.h"
#include "core/plugins.h"

namespace qm::shell {
namespace {

struct Recorder {
  std::vector<std::string> calls;
};

class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::shared_ptr<Recorder> recorder)
      : name_(std::move(name)), recorder_(std::move(recorder)) {}
  std::string_view name() const override { return name_; }
  void setup(App&) override { recorder_->calls.push_back("setup " + name_); }
  bool handle(App&, Invoke& call) override {
    if (call.command() != "plugin:" + name_ + "|echo") return false;
    call.resolve(call.args());
    return true;
  }

 private:
  std::string name_;
  std::shared_ptr<Recorder> recorder_;
};

std::string answer_of(App& app, const std::string& command, Json args = nullptr) {
  std::string answer = "unanswered";
  Invoke call(
      command, std::move(args), [&](Json value) { answer = "ok " + value.dump(); },
      [&](std::string error) { answer = "error " + error; });
  app.dispatch(call);
  return answer;
}

TEST(ShellBuilder, SetsPluginsUpInRegistrationOrderAndRunsTheHookOnceOnReady) {
  auto recorder = std::make_shared<Recorder>();
  Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", recorder))
      .plugin(std::make_unique<RecordingPlugin>("second", recorder))
      .setup([recorder](App&) -> std::optional<std::string> {
        recorder->calls.push_back("hook");
        return std::nullopt;
      });
  auto app = std::move(builder).build({});
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"setup first", "setup second"}));
  app->on_ready();
  app->on_ready();
  EXPECT_EQ(recorder->calls.back(), "hook");
  EXPECT_EQ(recorder->calls.size(), 3u);
}

TEST(ShellBuilder, ASecondStateOfOneTypeIsFatal) {
  Builder builder;
  builder.manage(1);
  EXPECT_THROW(builder.manage(2), FatalError);
  builder.manage(std::string("other type"));
}

TEST(ShellBuilder, ASetupHookErrorIsFatalWithTheErrorText) {
  Builder builder;
  builder.setup([](App&) -> std::optional<std::string> { return "updater settings malformed"; });
  auto app = std::move(builder).build({});
  try {
    app->on_ready();
    FAIL();
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find("updater settings malformed"), std::string::npos);
  }
}

TEST(ShellDispatch, RoutesAppCommandsAndPluginCommandsAndRejectsTheRest) {
  auto recorder = std::make_shared<Recorder>();
  Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("fs", recorder)).invoke_handler([](App&, Invoke& call) {
    if (call.command() != "hello") return false;
    call.resolve("hi");
    return true;
  });
  auto app = std::move(builder).build({});
  const std::pair<std::string, std::string> cases[] = {
      {"hello", "ok \"hi\""},
      {"plugin:fs|echo", "ok [1]"},
      {"plugin:fs|other", "error command plugin:fs|other not found"},
      {"plugin:dialog|echo", "error command plugin:dialog|echo not found"},
      {"plugin:fs", "error command plugin:fs not found"},
      {"goodbye", "error command goodbye not found"},
  };
  for (const auto& [command, expected] : cases)
    EXPECT_EQ(answer_of(*app, command, Json::array({1})), expected);
}

TEST(ShellEvents, AreDroppedWithoutASinkAndDeliveredWithOne) {
  auto app = Builder().build({});
  app->emit("nobody-listens", Json::array());
  std::vector<std::string> seen;
  app->set_event_sink(
      [&](const std::string& event, const Json& payload) { seen.push_back(event + payload.dump()); });
  app->emit("qmpack-open-request", Json::array({"/a.qmpack"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"qmpack-open-request[\"/a.qmpack\"]"}));
}

}  // namespace
}  // namespace qm::shell
