/*
 * Checks path scopes, protected folders and pattern parsing by comparing yes-or-no answers for
 * chosen paths. The scope and protection tests share a fixture that builds a fresh folder tree on
 * disk before each test and removes it afterwards, so a real symbolic link can take part. The
 * pattern test needs no files and works with made-up absolute folders.
 */
#include "core/path_scope.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::shell {
namespace {
namespace fs = std::filesystem;

class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs of the test program apart. Tests within one process
    // reuse the same folder, so leftovers are removed first.
    root_ = fs::temp_directory_path() / ("qm-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home/u/.local/share/app/projects");
    fs::create_directories(root_ / "home/u2");
    fs::create_directories(root_ / "outside");
    fs::create_symlink(root_ / "outside", root_ / "home/u/link-out");
    // The first folder serves as $APPLOCALDATA and the second as $HOME. The first lies inside the
    // second, so one path can match patterns of both.
    dirs_ = {root_ / "home/u/.local/share/app", root_ / "home/u"};
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string p(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
  ScopeDirs dirs_;
};

TEST_F(PathScopeTest, TheFsScopeAllowsHomeAndAppDataAndNothingElse) {
  const PathScope scope({"$APPLOCALDATA/**", "$APPLOCALDATA", "$HOME/**", "$HOME"}, {}, dirs_);
  const std::pair<std::string, bool> cases[] = {
      {p("home/u"), true},
      {p("home/u/"), true},
      {p("home/u/.local/share/app/projects/qm_1_a/story.json"), true},
      {p("home/u/new-folder/not-yet.txt"), true},
      {p("home/u2/file"), false},  // sibling with a common prefix
      {p("home/u/../u2/file"), false},
      {p("home/u/./docs/../docs/a.txt"), true},
      {p("home/u/link-out/secret"), false},  // a symbolic link leading out
      {p("outside/a"), false},
      {"home/u/relative", false},
      {"", false},
      {"/", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(scope.allows(path), allowed) << path;
}

TEST_F(PathScopeTest, TheBareVariableIsTheFolderAndStarStarIsBelowIt) {
  const PathScope only_below({"$HOME/**"}, {}, dirs_);
  EXPECT_FALSE(only_below.allows(p("home/u")));
  EXPECT_TRUE(only_below.allows(p("home/u/a/b/c")));
  const PathScope only_itself({"$HOME"}, {}, dirs_);
  EXPECT_TRUE(only_itself.allows(p("home/u")));
  EXPECT_FALSE(only_itself.allows(p("home/u/a")));
  // A deny pattern wins over an allow pattern that also matches: "projects" lies below both
  // folders and is refused, while ".local" lies above the application data and stays allowed.
  const PathScope denied({"$HOME/**"}, {"$APPLOCALDATA/**"}, dirs_);
  EXPECT_FALSE(denied.allows(p("home/u/.local/share/app/projects")));
  EXPECT_TRUE(denied.allows(p("home/u/.local")));
}

TEST_F(PathScopeTest, HomeAppDataAndTheFoldersAboveThemAreProtected) {
  // Protection reaches upwards, not downwards: ".local" is protected because the application data
  // lies below it, while "projects" and "docs" are ordinary folders.
  const std::pair<std::string, bool> cases[] = {
      {p("home/u"), true},
      {p("home/u/"), true},
      {p("home"), true},
      {"/", true},
      {p("home/u/.local"), true},
      {p("home/u/.local/share/app"), true},
      {p("home/u/.local/share/app/projects"), false},
      {p("home/u/docs"), false},
      {p("home/u2"), false},
  };
  for (const auto& [path, protected_folder] : cases)
    EXPECT_EQ(is_protected_folder(path, dirs_), protected_folder) << path;
}

TEST(PathPatterns, RejectUnknownForms) {
  const ScopeDirs dirs{"/data/app", "/home/u"};
  // In order: a relative path, an unknown variable, a variable name with a letter too many, a star
  // in the middle, and an empty pattern.
  for (const char* pattern : {"relative/**", "$TEMP/**", "$HOMEX", "/a/*/b", ""})
    EXPECT_FALSE(parse_path_pattern(pattern, dirs)) << pattern;
  EXPECT_TRUE(parse_path_pattern("$HOME/docs/**", dirs));
}

}  // namespace
}  // namespace qm::shell
