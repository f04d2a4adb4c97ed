/*
 * Checks how a file kind is derived and how the last used folder is kept for each kind. The plain
 * tests hand names, filters and accept lists to the static functions and compare what comes back.
 * The fixture tests feed such kinds to remember and start_folder over a real folder tree, because
 * a remembered folder counts only while it exists on disk. Each fixture test makes its own
 * DialogFolders, so nothing noted in one test reaches another.
 */
#include "core/dialog_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

class DialogFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so fixture tests run side by side do not delete
    // each other's folders.
    root_ =
        fs::temp_directory_path() /
        ("qm-dialog-folders-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run killed before TearDown may have left its tree behind; each test must start from empty
    // folders.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "games");
    fs::create_directories(root_ / "packs");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(DialogFolderKind, ComesFromTheSuggestedNameElseTheFilters) {
  const std::vector<DialogFilter> pack{{"Asset pack", {"qmpack"}}};
  const std::vector<DialogFilter> any{{"All", {"*"}}, {"Zip", {"ZIP"}}};
  EXPECT_EQ(DialogFolders::kind_of("my-game.ZIP", {}), ".zip");
  // The suggested name wins: the filters alone would give ".zip".
  EXPECT_EQ(DialogFolders::kind_of("road-pack.qmpack", any), ".qmpack");
  EXPECT_EQ(DialogFolders::kind_of("", pack), ".qmpack");
  // The name has no extension, so the filters decide: "*" is skipped and "ZIP" of the second
  // filter comes back in lower case with its dot.
  EXPECT_EQ(DialogFolders::kind_of("untitled", any), ".zip");
  EXPECT_EQ(DialogFolders::kind_of("untitled", {}), "");
}

TEST(DialogFolderKind, OfWhatAFileInputAccepts) {
  const struct {
    std::vector<std::string> accepted;
    std::string kind;
  } cases[] = {
      {{"image/*"}, "image"},
      {{"image/png", "image/jpeg"}, "image"},
      {{"*.png"}, "image"},
      {{"AUDIO/*"}, "audio"},
      {{"*.ogg", "*.wav"}, "audio"},
      {{"application/x-qmpack", "*.qmpack"}, ".qmpack"},
      {{".qmpack"}, ".qmpack"},
      {{"application/javascript", "*.JS"}, ".js"},
      {{"application/x-qmpack"}, ".qmpack"},  // as the web view passes ".qmpack,application/x-qmpack"
      {{"application/json"}, ".json"},
      {{"application/octet-stream"}, ""},
      {{"*"}, ""},
      {{}, ""},
  };
  // On a failure the first accepted entry is printed; the empty list gets a label, since front()
  // of an empty vector is undefined.
  for (const auto& c : cases)
    EXPECT_EQ(DialogFolders::kind_of_accepted(c.accepted), c.kind)
        << (c.accepted.empty() ? std::string("(nothing)") : c.accepted.front());
}

TEST(DialogFolderKind, NamePatternsOfAnExtensionInBothCases) {
  EXPECT_EQ(DialogFolders::patterns_of(".qmpack"), (std::vector<std::string>{"*.qmpack", "*.QMPACK"}));
  EXPECT_EQ(DialogFolders::patterns_of("image"), std::vector<std::string>{});
  EXPECT_EQ(DialogFolders::patterns_of(""), std::vector<std::string>{});
}

TEST_F(DialogFoldersTest, OpenAndSaveDialogsShareTheFolderOfTheirKind) {
  DialogFolders folders;
  // A pack saved in one folder: the pack input's open dialog starts there.
  folders.remember(DialogFolders::kind_of("road.qmpack", {}), (root_ / "packs" / "road.qmpack").string());
  // One kind comes from an extension, the other from a MIME type; the lookup finds the folder only
  // if both give ".qmpack".
  EXPECT_EQ(folders.start_folder(DialogFolders::kind_of_accepted({"application/x-qmpack"}), root_ / "home"),
            root_ / "packs");
  // A picture opened from another: a picture saved later starts there, a sound does not.
  folders.remember(DialogFolders::kind_of_accepted({"image/*"}), (root_ / "games" / "tree.png").string());
  EXPECT_EQ(folders.start_folder(DialogFolders::kind_of("map.PNG", {}), root_ / "home"), root_ / "games");
  EXPECT_EQ(folders.start_folder(DialogFolders::kind_of_accepted({"audio/*"}), root_ / "home"),
            root_ / "home");
}

TEST_F(DialogFoldersTest, StartsHomeThenWhereThatKindWasLastSaved) {
  DialogFolders folders;
  EXPECT_EQ(folders.start_folder(".zip", root_ / "home"), root_ / "home");
  folders.remember(".zip", (root_ / "games" / "one.zip").string());
  folders.remember(".qmpack", (root_ / "packs" / "road.qmpack").string());
  EXPECT_EQ(folders.start_folder(".zip", root_ / "home"), root_ / "games");
  EXPECT_EQ(folders.start_folder(".qmpack", root_ / "home"), root_ / "packs");
  // Another kind is not steered by them.
  EXPECT_EQ(folders.start_folder(".png", root_ / "home"), root_ / "home");
  // A relative answer says nothing about a folder.
  folders.remember(".zip", "elsewhere/two.zip");
  EXPECT_EQ(folders.start_folder(".zip", root_ / "home"), root_ / "games");
}

TEST_F(DialogFoldersTest, AFolderThatIsGoneGivesHomeAgain) {
  DialogFolders folders;
  folders.remember(".zip", (root_ / "games" / "one.zip").string());
  // The folder goes after it was noted, so the check has to happen in start_folder and not in
  // remember.
  fs::remove_all(root_ / "games");
  EXPECT_EQ(folders.start_folder(".zip", root_ / "home"), root_ / "home");
}

}  // namespace
}  // namespace qm::shell
