/*
 * Tests the shell's core object as a Builder makes it: plug-in setup, dispatch of calls, blocking
 * work on worker threads, and events. Plug-ins and hooks append to a shared Recorder, so the order
 * of setup can be read after they have moved into the builder. Dispatch tests turn an answer into
 * one string starting with "ok" or "error" and compare it with a table. The thread tests supply
 * their own way of posting to the main thread, so the test itself decides when a posted answer
 * runs.
 */
#include "core/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/builder.h"
#include "core/plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

struct Recorder {
  std::vector<std::string> calls;
};

// Logs its setup and echoes arguments back. The recorder is shared because the builder takes
// ownership of the plug-in, while the test still needs the log.
class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, std::shared_ptr<Recorder> recorder)
      : name_(std::move(name)), recorder_(std::move(recorder)) {}
  std::string_view name() const override { return name_; }
  void setup(App&) override { recorder_->calls.push_back("setup " + name_); }
  bool handle(App&, Invoke& call) override {
    // For the name "fs" this accepts just "plugin:fs|echo". Returning false leaves the call
    // unanswered, and dispatch then reports a granted command as not provided.
    if (call.command() != "plugin:" + name_ + "|echo") return false;
    call.resolve(call.args());
    return true;
  }

 private:
  std::string name_;
  std::shared_ptr<Recorder> recorder_;
};

const CallerContext kMainPage{"main", "qm://localhost/index.html"};

// Dispatches one call and returns its answer as text. The callbacks write to the local string by
// reference, so this suits only handlers that answer before dispatch returns; "unanswered" shows
// that none did. Values are dumped as JSON, so the string hi comes back as ok "hi", with its
// quotes.
std::string answer_of(App& app, const std::string& command, Json args = nullptr,
                      const CallerContext& caller = kMainPage) {
  std::string answer = "unanswered";
  Invoke call(
      command, std::move(args), [&](Json value) { answer = "ok " + value.dump(); },
      [&](std::string error) { answer = "error " + error; });
  app.dispatch(call, caller);
  return answer;
}

// Grants each key to the window "main" without a command scope. The foreign-page cases below rely
// on such an entry being limited to local pages.
context::AppContext context_granting(std::initializer_list<const char*> keys) {
  context::AppContext context;
  for (const char* key : keys) context.permission_grant.allowed[key].push_back({{"main"}, {}, {}, {}});
  return context;
}

// Plug-in setup belongs to build(), while the hook waits for the first on_ready().
TEST(ShellBuilder, SetsPluginsUpInRegistrationOrderAndRunsTheHookOnceOnReady) {
  auto recorder = std::make_shared<Recorder>();
  Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", recorder))
      .plugin(std::make_unique<RecordingPlugin>("second", recorder))
      .setup([recorder](App&) -> std::optional<std::string> {
        recorder->calls.push_back("hook");
        return std::nullopt;
      });
  // build() is called on an rvalue, so the builder must be moved and is not used again.
  auto app = std::move(builder).build({});
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"setup first", "setup second"}));
  app->on_ready();
  app->on_ready();
  EXPECT_EQ(recorder->calls.back(), "hook");
  // Two setups and one hook make 3; a hook run again by the second on_ready() would make 4.
  EXPECT_EQ(recorder->calls.size(), 3u);
}

// Managed state is told apart by type: the second int is refused although its value differs, and
// the string is still accepted afterwards.
TEST(ShellBuilder, ASecondStateOfOneTypeIsFatal) {
  Builder builder;
  builder.manage(1);
  EXPECT_THROW(builder.manage(2), FatalError);
  builder.manage(std::string("other type"));
}

// The text returned by the hook surfaces as an exception from on_ready(). build() stays outside
// the try block, so an exception thrown there would fail the test. Only a substring is compared,
// which leaves room for other words in the message.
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

TEST(ShellDispatch, AppCommandsBypassTheGrantAndPluginCallsPassIt) {
  auto recorder = std::make_shared<Recorder>();
  Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("fs", recorder)).invoke_handler([](App&, Invoke& call) {
    if (call.command() != "hello") return false;
    call.resolve("hi");
    return true;
  });
  // The plug-in handles "echo" but not "granted_only", so the table can tell a missing grant from
  // a missing implementation.
  auto app = std::move(builder).build(context_granting({"plugin:fs|echo", "plugin:fs|granted_only"}));
  const CallerContext other_window{"settings", "qm://localhost/index.html"};
  const CallerContext foreign_page{"main", "https://example.com/"};
  // Starts with the text of the application's origin, but a "." follows where a "/" or the end is
  // required, so it must count as foreign.
  const CallerContext look_alike{"main", "qm://localhost.example.com/"};
  const std::tuple<std::string, CallerContext, std::string> cases[] = {
      {"hello", kMainPage, "ok \"hi\""},
      {"hello", foreign_page, "ok \"hi\""},
      {"goodbye", kMainPage, "error command goodbye not found"},
      {"plugin:fs|echo", kMainPage, "ok [1]"},
      {"plugin:fs|echo", other_window, "error command plugin:fs|echo is not allowed in window \"settings\""},
      {"plugin:fs|echo", foreign_page,
       "error command plugin:fs|echo is not allowed from a page outside the application"},
      {"plugin:fs|echo", look_alike,
       "error command plugin:fs|echo is not allowed from a page outside the application"},
      {"plugin:fs|granted_only", kMainPage,
       "error command plugin:fs|granted_only is granted but not provided by this shell"},
      {"plugin:fs|other", kMainPage, "error command plugin:fs|other is not allowed by the permission grant"},
      {"plugin:dialog|echo", kMainPage,
       "error command plugin:dialog|echo is not allowed by the permission grant"},
      {"plugin:fs", kMainPage, "error command plugin:fs is not allowed by the permission grant"},
  };
  // The argument is the array [1], which is why a successful echo reads "ok [1]".
  for (const auto& [command, caller, expected] : cases)
    EXPECT_EQ(answer_of(*app, command, Json::array({1}), caller), expected)
        << command << " " << caller.page_uri;
}

TEST(ShellThreads, BlockingWorkRunsOnAWorkerAndAnswersOnTheMainThread) {
  auto app = Builder().build({});
  std::mutex mutex;
  std::vector<std::function<void()>> main_queue;
  // Workers call this poster from their own threads, so the queue is guarded by the mutex. Tasks
  // are only stored here and run later in the loop below.
  app->set_threads(std::make_shared<WorkerPool>(2), [&](std::function<void()> task) {
    std::lock_guard lock(mutex);
    main_queue.push_back(std::move(task));
  });
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::string> answers;
  std::thread::id answered_on;
  for (int i = 0; i < 2; ++i) {
    // The call object dies at the end of each loop pass, possibly before its work has run, so the
    // pending answer must not depend on it.
    Invoke call(
        "work", i,
        [&](Json value) {
          answers.push_back("ok " + value.dump()), answered_on = std::this_thread::get_id();
        },
        [&](std::string error) { answers.push_back("error " + error); });
    app->run_blocking(call, [i, main_thread]() -> Json {
      // Running on the wrong thread is reported as a value, which then fails the comparison of the
      // answers.
      if (std::this_thread::get_id() == main_thread) return "ran on the main thread";
      // An exception thrown by the work must arrive as the error answer with its text, not end the
      // worker.
      if (i == 1) throw std::runtime_error("disk full");
      return i;
    });
    EXPECT_TRUE(call.answered());  // detached: nothing else may answer it
  }
  // Polls at most 500 times with 2 ms pauses, about one second, so a lost answer fails the test
  // instead of hanging it.
  for (int spins = 0; spins < 500; ++spins) {
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex);
      // The queue is emptied under the lock but its tasks run without it, so a worker can post
      // meanwhile.
      ready.swap(main_queue);
    }
    for (auto& task : ready) task();
    if (answers.size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Two workers may finish in either order; sorting puts "error disk full" before "ok 0".
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"error disk full", "ok 0"}));
  EXPECT_EQ(answered_on, main_thread);
}

// Records the thread that drops the last reference to it (as a WebKit reply or request would).
struct ReleaseWitness {
  // Must be set before the last reference goes, because the destructor writes through it, and its
  // target must outlive the witness.
  std::thread::id* released_on = nullptr;
  ~ReleaseWitness() { *released_on = std::this_thread::get_id(); }
};

// Whatever the answer callbacks capture must be destroyed on the main thread, for both ways of
// starting background work. The poster holds the worker back until the main thread has run and
// destroyed the task, so a reference left on the worker would be the last one and would record the
// wrong thread.
TEST(ShellThreads, WhatTheAnswerHoldsIsReleasedOnTheMainThread) {
  using Start = std::function<void(App&, std::shared_ptr<ReleaseWitness>)>;
  const std::pair<const char*, Start> starts[] = {
      {"run_blocking",
       [](App& app, std::shared_ptr<ReleaseWitness> witness) {
         Invoke call(
             "work", nullptr, [witness](Json) {}, [witness](std::string) {});
         app.run_blocking(call, []() -> Json { return 1; });
       }},
      {"serve_byte_request_async",
       [](App& app, std::shared_ptr<ReleaseWitness> witness) {
         serve_byte_request_async(app, {"GET", "qm://localhost/__bridge/read_file?path=%2Fx", {}}, kMainPage,
                                  [witness](context::SchemeResponse) {});
       }},
  };
  for (const auto& [name, start] : starts) {
    auto app = Builder().build(context_granting({"plugin:fs|read_file"}));
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> posted;
    bool ran_on_main = false;
    // The worker waits until the main thread has run the answer and dropped it, so whatever the
    // worker still holds afterwards is released on the worker.
    app->set_threads(std::make_shared<WorkerPool>(1), [&](std::function<void()> task) {
      std::unique_lock lock(mutex);
      posted = std::move(task);
      changed.notify_all();
      // Waiting releases the mutex, which lets the main thread take the task and later set the
      // flag.
      changed.wait(lock, [&] { return ran_on_main; });
    });
    std::thread::id released_on;
    {
      auto witness = std::make_shared<ReleaseWitness>();
      witness->released_on = &released_on;
      // The witness is moved in, so the test keeps no reference that could hide a late release.
      start(*app, std::move(witness));
    }
    std::function<void()> task;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return static_cast<bool>(posted); });
      // exchange leaves the slot definitely empty, which a plain move of a std::function does not
      // promise.
      task = std::exchange(posted, nullptr);
    }
    task();
    // Destroys the captured callbacks here, before the flag lets the worker go on.
    task = nullptr;
    {
      std::lock_guard lock(mutex);
      ran_on_main = true;
    }
    changed.notify_all();
    // The result may be read only after this join, since a late release on the worker would write
    // it at the same time.
    app->set_threads(nullptr, nullptr);  // joins the worker
    EXPECT_EQ(released_on, std::this_thread::get_id()) << name;
  }
}

TEST(ShellEvents, AreDroppedWithoutASinkAndDeliveredWithOne) {
  auto app = Builder().build({});
  app->emit("nobody-listens", Json::array());
  std::vector<std::string> seen;
  app->set_event_sink(
      [&](const std::string& event, const Json& payload) { seen.push_back(event + payload.dump()); });
  app->emit("qmpack-open-request", Json::array({"/a.qmpack"}));
  // Only the second event is seen, so the one emitted before the sink was set was dropped and not
  // queued.
  EXPECT_EQ(seen, (std::vector<std::string>{"qmpack-open-request[\"/a.qmpack\"]"}));
}

}  // namespace
}  // namespace qm::shell
