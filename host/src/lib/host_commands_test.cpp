/*
 * Drives the host's commands and hooks through a fully configured shell, with no window and no
 * hand-over. A started app has had its ready event, so its start-up paths are already queued;
 * commands are then dispatched as if sent by the main page, and what they resolve or reject is
 * captured for comparison. Draining the queue at the end of a test shows whether the steps before
 * it touched it.
 */
#include "lib/host_commands.h"

#include <gtest/gtest.h>

#include "core/fatal.h"
#include "lib/pending_qmpack_paths.h"
#include "lib/qmpack_paths.h"
#include "lib/startup.h"

namespace qm::host {
namespace {

using shell::Json;

// An empty `value` with a filled `error` means the command was rejected.
struct Answer {
  std::optional<Json> value;
  std::optional<std::string> error;
};

// The callbacks write into a local by reference, so this only suits commands answered before
// dispatch returns.
Answer call(shell::App& app, const std::string& command, Json args = Json::object()) {
  Answer answer;
  shell::Invoke invoke(
      command, std::move(args), [&](Json v) { answer.value = std::move(v); },
      [&](std::string e) { answer.error = std::move(e); });
  app.dispatch(invoke, {"main", "qm://localhost/index.html"});
  return answer;
}

std::unique_ptr<shell::App> started_app(std::vector<std::string> startup_paths) {
  auto app = configure_shell(std::move(startup_paths), nullptr)
                 .build(context::build_app_context(context::EmbeddedAssetTable{}));
  // The set-up hook runs within the ready event; without this call the paths would stay outside
  // the queue.
  app->on_ready();
  return app;
}

TEST(TakePendingQmpackPaths, AnswersTheStartupPathsOnceThenAnEmptyArray) {
  // Entry 0 is skipped and the text file is dropped, which leaves two paths. The upper-case one is
  // matched without regard to case but returned as typed.
  const char* argv[] = {"/opt/qm-maker", "C:\\Packs\\one.qmpack", "/home/u/notes.txt", "/home/u/TWO.QMPACK"};
  const auto args = read_arguments(4, argv);
  auto app = started_app(collect_qmpack_paths(args, 1));
  const auto first = call(*app, "take_pending_qmpack_paths", Json::array({"ignored"}));
  ASSERT_TRUE(first.value);
  EXPECT_EQ(first.value->dump(), R"(["C:\\Packs\\one.qmpack","/home/u/TWO.QMPACK"])");
  const auto second = call(*app, "take_pending_qmpack_paths");
  ASSERT_TRUE(second.value);
  EXPECT_EQ(second.value->dump(), "[]");
}

TEST(TakePendingQmpackPaths, ProgramPathAloneAnswersAnEmptyArray) {
  auto app = started_app({});
  EXPECT_EQ(call(*app, "take_pending_qmpack_paths").value, Json::array());
}

TEST(HostInvokeHandler, LeavesOtherNamesToTheShellsCommandNotFoundWithoutTouchingTheQueue) {
  auto app = started_app({"/a.qmpack"});
  // Near misses: one letter short, a trailing space, other case and a plug-in prefix. The
  // comparison is exact, so none of them may drain the queue.
  for (const char* name : {"take_pending_qmpack_path", "take_pending_qmpack_paths ",
                           "TAKE_PENDING_QMPACK_PATHS", "plugin:fs|take_pending_qmpack_paths"}) {
    const auto answer = call(*app, name);
    EXPECT_FALSE(answer.value) << name;
    ASSERT_TRUE(answer.error) << name;
    // Plug-in names never reach the host's handler: the grant refuses this one first.
    const bool plugin = std::string_view(name).starts_with("plugin:");
    EXPECT_NE(answer.error->find(plugin ? "not allowed" : "not found"), std::string::npos) << *answer.error;
  }
  // The path is still there, so none of the refused names took it.
  EXPECT_EQ(call(*app, "take_pending_qmpack_paths").value, Json::array({"/a.qmpack"}));
}

TEST(OnSecondInstance, EmitsOnlyThePackPathsAndNothingWhenThereAreNone) {
  auto app = started_app({});
  std::vector<std::pair<std::string, Json>> events;
  app->set_event_sink(
      [&](const std::string& name, const Json& payload) { events.emplace_back(name, payload); });
  // The flag is dropped and the leading space trimmed, so two paths remain. The next two calls
  // yield no paths and must stay silent, which is why one event is expected from three calls.
  on_second_instance(*app, {"/opt/qm-maker", "--flag", " rel/a.qmpack", "/b.QMPACK"}, "/home/u");
  on_second_instance(*app, {"/opt/qm-maker"}, "/home/u");
  on_second_instance(*app, {"/opt/qm-maker", "notes.txt"}, "");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "qmpack-open-request");
  EXPECT_EQ(events[0].second, Json::array({"rel/a.qmpack", "/b.QMPACK"}));
  // Hand-overs never pass through the start-up queue.
  EXPECT_EQ(call(*app, "take_pending_qmpack_paths").value, Json::array());
}

TEST(SetupHost, RegistersTheUpdaterAndFailsTheReadyEventOnMalformedSettings) {
  auto app = started_app({});
  EXPECT_NE(app->find_plugin("updater"), nullptr);

  auto context = context::build_app_context(context::EmbeddedAssetTable{});
  context.config.plugins["updater"]["pubkey"] = "bm90IGEga2V5";  // "not a key"
  auto broken = configure_shell({"/a.qmpack"}, nullptr).build(std::move(context));
  try {
    broken->on_ready();
    ADD_FAILURE() << "the ready event did not fail";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find("updater"), std::string::npos) << error.what();
  }
  // The updater's error ends set-up before the plug-in is added and before the paths are appended,
  // hence the empty queue below.
  EXPECT_EQ(broken->find_plugin("updater"), nullptr);
  EXPECT_EQ(call(*broken, "take_pending_qmpack_paths").value, Json::array());
}

}  // namespace
}  // namespace qm::host
