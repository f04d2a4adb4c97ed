/*
 * Tests the export from end to end and the progress throttle by itself. Player archives are built
 * by hand, exported with write_web_export into a temporary folder, and read back through
 * libarchive as well as read_stored_zip, so that the writer is not judged by its own reader alone.
 * Failure cases check the message, the old target's content and the listing of the output folder,
 * where a leftover temporary file would show. The throttle runs on a clock that the test sets, so
 * no test waits.
 */
#include "core/web_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/fs_ops.h"

namespace qm::shell::webexport {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a missing target fails the comparison with its
// expected content.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Computed apart from the exporter's own helper, in a single call, which is enough for the tests'
// short strings.
std::uint32_t crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(::crc32(
      ::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

/// A small archive of stored entries (a folder entry among them), stamped 2024-05-06 07:08:10;
/// with `method` 8 its entries claim to be deflated.
std::string player_archive(const std::vector<std::pair<std::string, std::string>>& files,
                           std::uint16_t method = 0) {
  // Seconds are stored halved, so 10 becomes 5; the year is counted from 1980, so 2024 becomes 44.
  const std::uint16_t time = (7 << 11) | (8 << 5) | 5, date = ((2024 - 1980) << 9) | (5 << 5) | 6;
  std::string out, central;
  for (const auto& [name, data] : files) {
    // Taken before the local header is appended, since the central entry must point to that
    // header's start.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The local and central headers share most of their fields in the same order, so one body
    // writes both. The central one has an extra version field in front and more fields before the
    // name.
    for (std::string* part : {&out, &central}) {
      const bool head = part == &central;
      put32(*part, head ? 0x02014b50 : 0x04034b50);
      if (head) put16(*part, 20);
      put16(*part, 10);
      put16(*part, 0);
      put16(*part, method);
      put16(*part, time);
      put16(*part, date);
      put32(*part, crc(data));
      put32(*part, static_cast<std::uint32_t>(data.size()));
      put32(*part, static_cast<std::uint32_t>(data.size()));
      put16(*part, static_cast<std::uint32_t>(name.size()));
      put16(*part, 0);
      if (head) {
        for (int i = 0; i < 3; ++i) put16(*part, 0);  // comment, disk, internal attributes
        put32(*part, 0);
        put32(*part, offset);
      }
      *part += name;
      // Only the local header is followed by the file's bytes.
      if (!head) *part += data;
    }
  }
  const auto central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  // Two 16-bit disk numbers, both zero, written as one value.
  put32(out, 0);
  put16(out, static_cast<std::uint32_t>(files.size()));
  put16(out, static_cast<std::uint32_t>(files.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_at);
  put16(out, 0);
  return out;
}

/// The archive's entries as another reader (libarchive, which checks every CRC) sees them.
std::vector<std::pair<std::string, std::string>> unpacked(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Names are read in a UTF-8 locale, as a user's desktop has.
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  // The locale belongs to the whole process, so the old one is restored at the end. Its name was
  // copied into a string because a later setlocale call may overwrite the text returned.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  EXPECT_EQ(archive_read_open_filename(reader, path.c_str(), 1 << 16), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  // A warning is the name's conversion to the test's locale; the UTF-8 name is taken below.
  for (int read = 0;
       (read = archive_read_next_header(reader, &entry)) == ARCHIVE_OK || read == ARCHIVE_WARN;) {
    // Sized from the header, so the read below must fill it exactly; an error comes back as a
    // negative count and fails the same comparison.
    std::string data(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    const auto got = archive_read_data(reader, data.data(), data.size());
    EXPECT_EQ(got, static_cast<la_ssize_t>(data.size())) << archive_error_string(reader);
    const char* name = archive_entry_pathname_utf8(entry);
    // The UTF-8 name may be null when it cannot be converted; the plain name is used then.
    entries.emplace_back(name ? name : archive_entry_pathname(entry), data);
  }
  archive_read_free(reader);
  std::setlocale(LC_CTYPE, locale.c_str());
  return entries;
}

// Gives each test a fresh project folder, an output folder and a scope that allows both. The
// process id keeps concurrent test processes apart, and SetUp first removes what an earlier
// process of the same id may have left.
class WebExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-web-export-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "project/assets/tiles");
    fs::create_directories(dir_ / "out");
    scope_ = PathScope({dir_.string() + "/**"}, {}, {});
    player_ =
        player_archive({{"index.html", "<!doctype html>"}, {"_app/", ""}, {"_app/env.js", "export {}"}});
    write_all(dir_ / "project/assets/hero.png", "hero bytes");
    // The length is given because the bytes start with a NUL, which would otherwise end the
    // literal: three control bytes and "tile" make 7.
    write_all(dir_ / "project/assets/tiles/ét é.png", std::string("\0\1\2tile", 7));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The result holds views of player_ and game_data_, so a test that wants another player must
  // assign player_ before calling this. The story maker is left empty, which makes game_data the
  // source.
  ExportSources sources(std::vector<std::string> files) const {
    return {player_, (dir_ / "project/assets").string(), std::move(files), game_data_, {}};
  }
  // Lists whatever is in the folder, not just archives, so that a leftover temporary file is
  // noticed.
  std::vector<std::string> out_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) names.push_back(entry.path().filename());
    return names;
  }

  fs::path dir_;
  PathScope scope_;
  std::string player_;
  std::string game_data_ = std::string("\x10\0\0\0story", 9);
};

TEST_F(WebExportTest, WritesThePlayerTheAssetsAndTheStoryAsStoredEntries) {
  const fs::path target = dir_ / "out/game.zip";
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  write_web_export(
      scope_, target.string(), sources({"hero.png", "tiles/ét é.png"}),
      [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); },
      1'700'000'000);  // 2023-11-14 22:13:20 UTC
  // Five entries from three in the player: its "_app/" folder entry is dropped, and two assets and
  // the story are added.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"index.html", "<!doctype html>"},
      {"_app/env.js", "export {}"},
      {"game-assets/hero.png", "hero bytes"},
      {"game-assets/tiles/ét é.png", std::string("\0\1\2tile", 7)},
      {"game.dat", game_data_}};
  EXPECT_EQ(unpacked(target), expected);
  EXPECT_EQ(steps,
            (std::vector<std::pair<std::size_t, std::size_t>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

  // Our own reader agrees: checksums, the player's time stamps kept, the new entries stamped now.
  const std::string bytes = read_all(target);
  const auto entries = read_stored_zip(bytes);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), expected.size());
  const auto [time, date] = dos_date_time(1'700'000'000);
  EXPECT_EQ(date, ((2023 - 1980) << 9) | (11 << 5) | 14);
  EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& entry = (*entries)[i];
    EXPECT_EQ(entry.name, expected[i].first);
    EXPECT_EQ(entry.data, expected[i].second);
    EXPECT_EQ(entry.crc32, crc(expected[i].second)) << entry.name;
    // The first two entries come from the player and keep its 2024 stamp; the rest carry the
    // export's date.
    EXPECT_EQ(entry.dos_date, i < 2 ? ((2024 - 1980) << 9) | (5 << 5) | 6 : date) << entry.name;
  }
  // The non-ASCII name carries the UTF-8 flag; the others do not.
  const auto flag_of = [&](std::string_view name) {
    // Searching backwards from the first central header finds the name in the local part; the
    // fixed local header is the 30 bytes before it.
    const auto local = bytes.rfind(std::string(name), bytes.find("PK\1\2")) - 30;
    // The flags are a little-endian pair at bytes 6 and 7, so 0x800 appears as 0x08 in the second.
    return static_cast<unsigned char>(bytes[local + 7]) & 0x08;
  };
  EXPECT_EQ(flag_of("game-assets/tiles/ét é.png"), 0x08);
  EXPECT_EQ(flag_of("game-assets/hero.png"), 0);
  EXPECT_EQ(out_files(), std::vector<std::string>{"game.zip"});
}

TEST_F(WebExportTest, AnEntryOfANameAlreadyThereTakesItsPlace) {
  player_ = player_archive({{"game.dat", "old"}, {"index.html", "page"}});
  const fs::path target = dir_ / "out/game.zip";
  write_web_export(scope_, target.string(), sources({}), {}, 0);
  // The new story sits first, where the player's old one was, not at the end.
  EXPECT_EQ(unpacked(target), (std::vector<std::pair<std::string, std::string>>{{"game.dat", game_data_},
                                                                                {"index.html", "page"}}));
}

TEST_F(WebExportTest, ARefusedFileOrAFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
  fs::create_symlink(dir_ / "project/assets/hero.png", dir_ / "project/assets/link.png");
  fs::create_directories(dir_ / "elsewhere");
  write_all(dir_ / "elsewhere/a.png", "a");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "project/assets/linked");
  // The pipe has no writer, so an open that waits for one would hang the test here.
  ASSERT_EQ(::mkfifo((dir_ / "project/assets/pipe.png").c_str(), 0600), 0);
  fs::create_directories(dir_ / "project/assets/folder.png");
  // The first three names fail before a writer exists. The others fail when their turn comes,
  // after the player's entries and hero.png were appended, so they also test dropping a
  // half-written archive.
  const std::pair<const char*, std::string> cases[] = {
      {"../secret.png", "refusing to pack ../secret.png: not a file name inside the asset folder"},
      {"tiles//x.png", "refusing to pack tiles//x.png: not a file name inside the asset folder"},
      {"./hero.png", "refusing to pack ./hero.png: not a file name inside the asset folder"},
      {"link.png", "refusing to pack link.png: a link, or inside a linked folder"},
      {"linked/a.png", "refusing to pack linked/a.png: a link, or inside a linked folder"},
      {"pipe.png", "refusing to pack pipe.png: not a regular file"},
      {"folder.png", "refusing to pack folder.png: not a regular file"},
      {"missing.png", "failed to read file " + (dir_ / "project/assets/missing.png").string() +
                          ": No such file or directory"},
  };
  const fs::path target = dir_ / "out/game.zip";
  write_all(target, "the old export");
  for (const auto& [file, text] : cases) {
    try {
      write_web_export(scope_, target.string(), sources({"hero.png", file}), {}, 0);
      ADD_FAILURE() << file << " was packed";
    } catch (const CommandError& error) {
      EXPECT_EQ(std::string(error.what()), text);
    }
    EXPECT_EQ(read_all(target), "the old export") << file;
    EXPECT_EQ(out_files(), std::vector<std::string>{"game.zip"}) << file;
  }
}

TEST_F(WebExportTest,
       AStoryMadeWhileTheEntriesBeforeItAreWrittenGoesInAsGameDataAndItsFailureFailsTheExport) {
  const fs::path target = dir_ / "out/game.zip";
  // Holds one number for each call, so it shows how often the story was made as well as when.
  std::vector<std::size_t> written_when_made;
  std::size_t written = 0;
  auto made = sources({"hero.png"});
  // Emptied so that the story's bytes can come only from the maker.
  made.game_data = {};
  made.make_game_data = [&] {
    written_when_made.push_back(written);
    return std::string("\x0d\0\0\0made", 8);
  };
  write_web_export(
      scope_, target.string(), made, [&](std::size_t done, std::size_t) { written = done; }, 0);
  EXPECT_EQ(unpacked(target), (std::vector<std::pair<std::string, std::string>>{
                                  {"index.html", "<!doctype html>"},
                                  {"_app/env.js", "export {}"},
                                  {"game-assets/hero.png", "hero bytes"},
                                  {"game.dat", std::string("\x0d\0\0\0made", 8)}}));
  // Made once, after the two player files and the one asset.
  EXPECT_EQ(written_when_made, std::vector<std::size_t>{3});
  // The archive's bytes are a temporary that is gone after this statement. Only the recorded
  // numbers may be used below, not the entries' data views.
  const auto entries = read_stored_zip(read_all(target));
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->back().crc32, crc(std::string("\x0d\0\0\0made", 8)));

  write_all(target, "the old export");
  made.make_game_data = []() -> std::string { throw CommandError("story refused"); };
  EXPECT_THROW(write_web_export(scope_, target.string(), made, {}, 0), CommandError);
  EXPECT_EQ(read_all(target), "the old export");
  EXPECT_EQ(out_files(), std::vector<std::string>{"game.zip"});
}

TEST_F(WebExportTest, RefusesATargetOrAFileOutsideTheScopeAndAnUnreadablePlayer) {
  const PathScope narrow({(dir_ / "out").string() + "/**"}, {}, {});
  // The target is allowed here and the asset is not; in the next call no asset is packed, so the
  // target alone is the reason.
  EXPECT_THROW(write_web_export(narrow, (dir_ / "out/game.zip").string(), sources({"hero.png"}), {}, 0),
               CommandError);
  EXPECT_THROW(write_web_export(narrow, (dir_ / "game.zip").string(), sources({}), {}, 0), CommandError);
  // The bytes are still plain; the method field alone makes the reader refuse the archive.
  player_ = player_archive({{"index.html", "page"}}, 8);
  try {
    write_web_export(scope_, (dir_ / "out/game.zip").string(), sources({}), {}, 0);
    ADD_FAILURE() << "a compressed player was taken";
  } catch (const CommandError& error) {
    EXPECT_EQ(std::string(error.what()), kContainerUnreadableText);
  }
  EXPECT_TRUE(out_files().empty());
  EXPECT_FALSE(fs::exists(dir_ / "game.zip"));
}

TEST(WebExportProgress, PassesOnAStepAnIntervalAndAlwaysTheLast) {
  using namespace std::chrono_literals;
  const std::chrono::steady_clock::time_point start{};
  // (entry written, its time) -> the steps passed on.
  const struct {
    // With 16 ms between reports, the first case passes 1 as the first call, drops 2 and 3 at 5
    // and 15 ms, passes 4 at exactly 16, drops 5 one millisecond later and passes 6. In the second
    // case, 3 passes at 2 ms only because it is the last.
    std::vector<std::pair<std::size_t, std::chrono::milliseconds>> steps;
    std::vector<std::size_t> reported;
  } cases[] = {
      {{{1, 0ms}, {2, 5ms}, {3, 15ms}, {4, 16ms}, {5, 17ms}, {6, 40ms}}, {1, 4, 6}},
      {{{1, 0ms}, {2, 1ms}, {3, 2ms}}, {1, 3}},
      {{{1, 0ms}}, {1}},
      {{{1, 100ms}, {2, 200ms}}, {1, 2}},
  };
  for (const auto& c : cases) {
    // The clock below reads this variable by reference, so assigning it moves the time.
    std::chrono::steady_clock::time_point now = start;
    std::vector<std::size_t> reported;
    const auto total = c.steps.size();
    // Made anew for each case, since the throttle remembers its last report.
    auto progress = throttled(
        [&](std::size_t done, std::size_t all) {
          EXPECT_EQ(all, total);
          reported.push_back(done);
        },
        16ms, [&] { return now; });
    for (const auto& [done, at] : c.steps) {
      now = start + at;
      progress(done, total);
    }
    EXPECT_EQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace qm::shell::webexport
