/*
 * Checks start-up at two levels. Some tests call configure_shell, read_arguments and
 * build_context_on_thread in process, where a fatal error arrives as a thrown FatalError. The
 * others go through run_program, which starts the built binary in a child process and hands back
 * its exit code and stderr text. The tests share no state, and each child run gets a fresh runtime
 * folder.
 */
#include "lib/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/fatal.h"

namespace qm::host {
namespace {

TEST(Startup, RegistersThePluginsInTheFixedOrder) {
  const auto builder = configure_shell({}, nullptr);
  EXPECT_EQ(builder.plugin_names(),
            (std::vector<std::string>{"single-instance", "opener", "fs", "dialog", "shell", "process"}));
}

TEST(Startup, AnInvalidArgumentAnywhereIsFatal) {
  // The byte 0xFF never occurs in UTF-8, and it sits in the last argument, so a check of the first
  // ones alone would miss it.
  const char* argv[] = {"/opt/qm-maker", "ok.txt", "bad\xFF.qmpack"};
  EXPECT_THROW(read_arguments(3, argv), FatalError);
  const char* good[] = {"/opt/qm-maker", "\xC3\xA9t\xC3\xA9.qmpack"};
  EXPECT_EQ(read_arguments(2, good).size(), 2u);
}

TEST(Startup, TheContextIsBuiltOnItsOwnThread) {
  const auto context = build_context_on_thread(context::EmbeddedAssetTable{});
  // ASSERT stops the test here, since windows[0] on an empty list would be undefined.
  ASSERT_FALSE(context.config.windows.empty());
  EXPECT_EQ(context.config.windows[0].label, "main");
}

struct ProcessResult {
  int exit_code;
  std::string stderr_text;
};

/// Runs the real program with DISPLAY and WAYLAND_DISPLAY removed, so it cannot open a window.
ProcessResult run_program(const std::string& args) {
  // A runtime folder of its own: an editor running in this desktop session would otherwise take
  // the launch over.
  char runtime[] = "/tmp/qm-startup-runtime-XXXXXX";
  if (!::mkdtemp(runtime)) return {-1, "no runtime folder"};
  // The redirection order matters: stderr joins the pipe first, then stdout alone is discarded.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + std::string(runtime) +
                              " " + std::string(QM_MAKER_BINARY) + " " + args + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 512> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = pipe ? pclose(pipe) : -1;
  std::filesystem::remove_all(runtime);
  // A child ended by a signal, or a pipe that never opened, gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Startup, TheProgramExitsWith101AndShowsAnInvalidArgumentBeforeAnyWindow) {
  // The shell's printf turns octal 351 into the byte 0xE9, which the message must show as \xe9.
  const auto result = run_program("first.qmpack \"$(printf 'caf\\351.qmpack')\"");
  EXPECT_EQ(result.exit_code, kFatalExitCode);
  EXPECT_NE(result.stderr_text.find("caf\\xe9.qmpack"), std::string::npos) << result.stderr_text;
  EXPECT_NE(result.stderr_text.find("not valid Unicode"), std::string::npos) << result.stderr_text;
  EXPECT_NE(result.stderr_text.find("src/lib/startup.cpp"), std::string::npos) << result.stderr_text;
  EXPECT_EQ(result.stderr_text.find("Gtk"), std::string::npos) << result.stderr_text;
}

}  // namespace
}  // namespace qm::host

namespace qm::host {
namespace {

TEST(Startup, WithoutADisplayTheEventLoopCannotStartAndTheProgramExitsWith101) {
  const auto result = run_program("");
  EXPECT_EQ(result.exit_code, kFatalExitCode);
  EXPECT_NE(result.stderr_text.find("cannot open the display"), std::string::npos) << result.stderr_text;
}

}  // namespace
}  // namespace qm::host
