/*
 * Checks how the program reads its automation switch, folders, saved theme, navigation targets and
 * version numbers, and how HeldFatal carries an error out of an event loop. Most tests walk a
 * table of inputs and expected answers, printing the input where a failure would otherwise be hard
 * to place. Only the theme test touches the disk, in a temporary folder named after the process
 * id.
 */
#include "core/runtime_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/held_fatal.h"

namespace qm::shell {
namespace {

TEST(RuntimeOptions, AutomationOnlyWithItsExactSwitchAfterTheProgramPath) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"qm-maker"}, false},
      {{"--automation"}, false},  // the program path is never a switch
      {{"qm-maker", "a.qmpack", "--automation"}, true},
      {{"qm-maker", "--automation=1", "--AUTOMATION", " --automation"}, false},
  };
  // Whole arguments are compared, so a switch with a value, in capitals or with a leading space
  // does not count.
  for (const auto& [args, automation] : cases)
    EXPECT_EQ(runtime_options_from_args(args).automation, automation);
}

TEST(AppFolders, WebDataSitsBesideTheProjectsAndTheCacheUnderTheCacheFolder) {
  const auto folders = app_folders("/home/u/.local/share", "/home/u/.cache", "com.example.app");
  EXPECT_EQ(folders.app_local_data, "/home/u/.local/share/com.example.app");
  EXPECT_EQ(folders.web_data, "/home/u/.local/share/com.example.app/webdata");
  EXPECT_EQ(folders.web_cache, "/home/u/.cache/com.example.app/webcache");
}

TEST(WindowBackground, TheSavedThemesOwnColourAndNothingForAnythingElse) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("qm-window-theme-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  EXPECT_EQ(window_background(folder), std::nullopt);  // nothing saved yet
  // Trailing line ends and spaces are dropped, but case matters. The explicit length 5 keeps the
  // zero byte in the text, which is not trimmed and so prevents a match. Of the 100000 bytes only
  // 16 are read, already too many for either word.
  const std::pair<std::string, std::optional<Rgb>> cases[] = {
      {"dark", Rgb{0x0d, 0x0d, 0x0d}},
      {"light", Rgb{0xff, 0xff, 0xff}},
      {"dark\n", Rgb{0x0d, 0x0d, 0x0d}},
      {"Dark", std::nullopt},
      {"", std::nullopt},
      {"darkness", std::nullopt},
      {std::string("dark\0", 5), std::nullopt},
      {std::string(100000, 'x'), std::nullopt},
  };
  for (const auto& [text, colour] : cases) {
    // The temporary stream replaces the previous content and closes at the end of the statement,
    // so the text is written out before it is read back.
    std::ofstream(folder / kWindowThemeFile, std::ios::binary) << text;
    EXPECT_EQ(window_background(folder), colour) << text.substr(0, 20);
  }
  // The file has to go first, because a folder cannot be created under a name that a file still
  // holds.
  std::filesystem::remove(folder / kWindowThemeFile);
  std::filesystem::create_directory(folder / kWindowThemeFile);  // a folder of that name
  EXPECT_EQ(window_background(folder), std::nullopt);
  std::filesystem::remove_all(folder);
}

TEST(TopLevelNavigation, OnlyTheApplicationsOwnPagesReplaceThePage) {
  const std::pair<const char*, bool> cases[] = {
      {"qm://localhost/editor", true},
      {"qm://localhost", true},
      {"qm://localhost/?a=1", true},
      {"about:blank", true},
      {"https://example.com/", false},
      {"qm://localhost.example.com/", false},
      {"qm://localhostx/", false},
      {"file:///home/u/a.qmpack", false},
      {"FILE:///etc/passwd", false},
      {"asset://localhost/%2Fx.png", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"qm://localhost/__bridge/write_file?path=%2Ftmp%2Fx", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(allows_top_level_navigation(uri), allowed) << uri;
}

TEST(VersionNumbers, ReadsMajorMinorPatch) {
  EXPECT_EQ(version_numbers("0.25.0").minor, 25u);
  EXPECT_EQ(version_numbers("1.2.3").patch, 3u);
  // Without a dot the loop ends after the first number, so the other two keep their zeros.
  EXPECT_EQ(version_numbers("7").major, 7u);
}

TEST(HeldFatal, HoldsTheFirstErrorStopsTheLoopOnceAndRaisesItAfterwards) {
  int stops = 0;
  HeldFatal held([&] { ++stops; });
  int ran = 0;
  held.run([&] { ++ran; });
  // The error does not leave `run`: it is held, and the stop callback raises `stops` to 1.
  held.run([] { fatal("first"); });
  held.run([&] { ++ran; });  // skipped: the loop is stopping
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(stops, 1);
  try {
    held.rethrow_if_held();
    FAIL() << "nothing was raised";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "first");
  }
  // Raising the error also releases it, so a second call finds nothing to throw.
  EXPECT_NO_THROW(held.rethrow_if_held());
}

TEST(HeldFatal, OtherErrorsBecomeFatalToo) {
  // A missing stop callback is accepted, and the error is held all the same. It comes out as a
  // FatalError although a runtime_error was thrown.
  HeldFatal held(nullptr);
  held.run([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(held.rethrow_if_held(), FatalError);
}

}  // namespace
}  // namespace qm::shell
