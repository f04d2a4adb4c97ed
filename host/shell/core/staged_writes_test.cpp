/*
 * Runs staged writes against real files in a folder named after the process id. Each test opens
 * writers there, moves them through take, put_back, drop and expire, and then checks file contents
 * or counts the files left behind. Times are passed in as offsets from one fixed start, so expiry
 * is tested without waiting.
 */
#include "core/staged_writes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qm::shell {
namespace {
namespace fs = std::filesystem;

class StagedWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-staged-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The scope covers the test folder, and the writers made below are built with it.
    scope_ = PathScope({dir_.string() + "/**"}, {}, {});
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::shared_ptr<fsops::AtomicWriter> writer(const std::string& name) {
    return std::make_shared<fsops::AtomicWriter>(scope_, (dir_ / name).string());
  }
  // Counts every entry in the folder, temporary files and finished targets alike.
  std::size_t files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
  PathScope scope_;
  StagedWrites writes_;
  StagedWrites::Clock::time_point t0_ = StagedWrites::Clock::now();
};

TEST_F(StagedWritesTest, PartsGoToTheirOwnWriteInOrderAndTheLastCommits) {
  const std::string path = (dir_ / "story.json").string();
  const auto id = writes_.open(writer("story.json"), path, "main", t0_);
  ASSERT_EQ(id.size(), 32u);
  for (const char* part : {"one ", "two ", "three"}) {
    auto taken = writes_.take(id, path, "main", t0_);
    ASSERT_TRUE(taken.writer) << taken.error;
    // While a part arrives the write is busy: a second part at once is refused.
    EXPECT_FALSE(writes_.take(id, path, "main", t0_).writer);
    taken.writer->append(part);
    writes_.put_back(id, t0_);
  }
  auto last = writes_.take(id, path, "main", t0_);
  // Dropping before the commit shows that the taken writer outlives its table entry.
  writes_.drop(id);
  last.writer->commit();
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one two three");
  EXPECT_EQ(writes_.size(), 0u);
}

TEST_F(StagedWritesTest, AnotherPathWindowOrIdTakesNothing) {
  const std::string path = (dir_ / "a.json").string();
  const auto id = writes_.open(writer("a.json"), path, "main", t0_);
  // Each row differs from the real write in one respect: the path, the window, the first digit of
  // the id, or an empty id.
  const std::tuple<std::string, std::string, std::string> strangers[] = {
      {id, (dir_ / "b.json").string(), "main"},
      {id, path, "other"},
      {(id[0] == '0' ? "1" : "0") + id.substr(1), path, "main"},
      {"", path, "main"},
  };
  for (const auto& [which, where, window] : strangers) {
    const auto taken = writes_.take(which, where, window, t0_);
    EXPECT_FALSE(taken.writer) << which << " " << where << " " << window;
    EXPECT_FALSE(taken.error.empty());
  }
  // The refused attempts must not have marked the write busy, or this take would fail too.
  EXPECT_TRUE(writes_.take(id, path, "main", t0_).writer);
}

TEST_F(StagedWritesTest, IdleOrDroppedWritesLeaveNoTemporaryFileAndTheOpenCountIsBounded) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < StagedWrites::kMaxOpen; ++i) {
    const auto name = "f" + std::to_string(i);
    ids.push_back(writes_.open(writer(name), (dir_ / name).string(), "main", t0_));
    ASSERT_FALSE(ids.back().empty());
  }
  EXPECT_EQ(files(), StagedWrites::kMaxOpen);  // one temporary file each
  EXPECT_TRUE(writes_.open(writer("late"), (dir_ / "late").string(), "main", t0_).empty());
  writes_.drop(ids[0]);
  // Seven files remain from eight, which also shows that the refused "late" writer left no
  // temporary file.
  EXPECT_EQ(files(), StagedWrites::kMaxOpen - 1);
  // One part arriving keeps its write past the idle time; the rest expire.
  auto busy = writes_.take(ids[1], (dir_ / "f1").string(), "main", t0_);
  writes_.expire(t0_ + StagedWrites::kIdle + std::chrono::seconds(1));
  EXPECT_EQ(writes_.size(), 1u);
  busy.writer.reset();
  // The table still shares f1's writer, so letting go of the taken one keeps its file.
  EXPECT_EQ(files(), 1u);
  EXPECT_FALSE(writes_.open(writer("late"), (dir_ / "late").string(), "main", t0_).empty());
}

}  // namespace
}  // namespace qm::shell
