/*
 * Exercises the shell's services through their public entry points: file commands, byte requests
 * with patches and deflated reads, openers, the save dialog, path and app commands, and events.
 * The fixture builds an App over a temporary folder tree and gives it a fake platform; commands go
 * through dispatch and come back as short strings, while byte requests go straight to
 * serve_byte_request. Fixture and app share the platform object, so a test can read what was
 * opened or close a pending dialog itself. Tests that need no App call the file helpers and free
 * functions directly.
 */
#include "core/services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/asset_protocol.h"
#include "core/builder.h"
#include "core/deflate.h"
#include "core/fs_ops.h"
#include "core/plugins.h"
#include "core/save_choices.h"

namespace qm::shell {
namespace {
namespace fs = std::filesystem;

const CallerContext kMainPage{"main", "qm://localhost/editor"};

// Records what the app asks of the platform instead of doing it. A save dialog stays open until
// the test calls pending_save, so its answer comes after dispatch has returned.
class FakePlatform final : public Platform {
 public:
  void show_save_dialog(const SaveDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override {
    titles.push_back(options.title);
    // There is room for one callback: a second dialog opened before the first is closed would drop
    // the first one's answer.
    pending_save = std::move(done);
  }
  std::optional<std::string> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    // An empty result stands for success; the open commands then answer "ok null".
    return std::nullopt;
  }
  void exit(int code) override { exit_codes.push_back(code); }

  std::vector<std::string> titles;
  std::function<void(std::optional<std::string>)> pending_save;
  std::vector<std::string> opened;
  std::vector<int> exit_codes;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string and no error,
// so a match with non-empty content also shows that the file exists.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a fresh folder tree and a fresh App. The home, data and outside folders lie side
// by side under root_ and none contains another, so a path in one is never in scope merely because
// it lies below another.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. Tests of one process
    // share the name, so leftovers are removed before the folders are made.
    root_ = fs::temp_directory_path() / ("qm-services-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(home() / "docs");
    fs::create_directories(data() / "projects");
    fs::create_directories(root_ / "outside");
    Builder builder;
    // Only the service plug-ins are registered by hand. The app, event and path commands used
    // further down belong to the core plug-ins, which are not added here.
    for (auto& plugin : make_service_plugins()) builder.plugin(std::move(plugin));
    context::AppContext context;
    context.config.version = "0.25.0";
    context.config.product_name = "QM Maker";
    context.config.identifier = "com.qm-maker.app";
    context.permission_grant = context::build_permission_grant();
    app_ = std::move(builder).build(std::move(context));
    // The data folder comes first and home second. The tests depend on this order: directory code
    // 15 must answer data(), and open_path accepts a folder in home() but refuses one in data().
    app_->set_scope_dirs({data(), home()});
    app_->set_platform(platform_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home/u"; }
  // The application data folder lies outside home here, so the two scopes can be told apart.
  fs::path data() const { return root_ / "data/com.qm-maker.app"; }

  /// "ok <json>" or "error <text>".
  std::string call(const std::string& command, Json args = Json::object(),
                   const CallerContext& caller = kMainPage) {
    // Stays "unanswered" if neither callback has run when dispatch returns, so a late answer shows
    // up as a mismatch. The callbacks refer to this local variable, so a command that keeps them,
    // such as a save dialog that really opens, must not be run through this helper.
    std::string answer = "unanswered";
    Invoke invoke(
        command, std::move(args), [&](Json value) { answer = "ok " + value.dump(); },
        [&](std::string error) { answer = "error " + error; });
    app_->dispatch(invoke, caller);
    return answer;
  }

  fs::path root_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakePlatform> platform_ = std::make_shared<FakePlatform>();
};

TEST_F(ServicesTest, FileCommandsWorkInsideTheFsScope) {
  const auto project = (data() / "projects/qm_1_a").string();
  const auto story = project + "/story.json";
  EXPECT_EQ(call("plugin:fs|exists", {{"path", project}}), "ok false");
  EXPECT_EQ(call("plugin:fs|mkdir", {{"path", project + "/assets"}, {"recursive", true}}), "ok null");
  // Repeating a recursive mkdir succeeds although the folder exists; the same call without
  // `recursive` fails just below.
  EXPECT_EQ(call("plugin:fs|mkdir", {{"path", project + "/assets"}, {"recursive", true}}), "ok null");
  EXPECT_TRUE(
      call("plugin:fs|mkdir", {{"path", project + "/assets"}}).starts_with("error failed to create folder"));
  EXPECT_EQ(call("plugin:fs|write_text_file", {{"path", story}, {"contents", "{\n  \"a\": \"é\"\n}"}}),
            "ok null");
  // The answer is JSON text, so the line breaks and quotes of the file come back escaped, while
  // the é stays as it is.
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", story}}), "ok \"{\\n  \\\"a\\\": \\\"é\\\"\\n}\"");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", story}}), "ok true");
  // Directory order is the system's; compare sorted by name.
  auto listing = Json::parse(call("plugin:fs|read_dir", {{"path", project}}).substr(3));
  std::sort(listing.begin(), listing.end(),
            [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(listing.dump(), R"([{"isDirectory":true,"isFile":false,"isSymlink":false,"name":"assets"},)"
                            R"({"isDirectory":false,"isFile":true,"isSymlink":false,"name":"story.json"}])");
  const auto renamed = (data() / "projects/qm_1_b").string();
  EXPECT_EQ(call("plugin:fs|rename", {{"oldPath", project}, {"newPath", renamed}}), "ok null");
  EXPECT_FALSE(fs::exists(project));
  EXPECT_TRUE(
      call("plugin:fs|remove", {{"path", renamed}}).starts_with("error failed to remove"));  // not empty
  EXPECT_EQ(call("plugin:fs|remove", {{"path", renamed}, {"recursive", true}}), "ok null");
  EXPECT_FALSE(fs::exists(renamed));
  // `story` still names the folder as it was before the rename. The path is within the scope, so
  // the error is a failed read and not a forbidden path.
  EXPECT_TRUE(call("plugin:fs|read_text_file", {{"path", story}}).starts_with("error failed to read file"));
}

TEST_F(ServicesTest, FileCommandsRefusePathsOutsideTheScopeAndTheProtectedFolders) {
  fs::create_directories(home() / "docs/keep");
  std::ofstream(root_ / "outside/secret") << "secret";
  fs::create_symlink(root_ / "outside", home() / "docs/link-out");
  const auto outside = (root_ / "outside/secret").string();
  const auto inside = (home() / "docs/moved").string();
  // The entries reach outside in different ways: directly, through a link, through "..", by a
  // relative path, and by a folder whose name only begins like home ("u2" beside "u"). A rename is
  // tried in both directions, since either end may lie outside. The others try to remove or move
  // home, the data folder or its parent, also spelled with a trailing slash or as "docs/..".
  const std::pair<std::string, Json> refused[] = {
      {"plugin:fs|read_text_file", {{"path", outside}}},
      {"plugin:fs|read_text_file", {{"path", (home() / "docs/link-out/secret").string()}}},
      {"plugin:fs|read_text_file", {{"path", (home() / "../../outside/secret").string()}}},
      {"plugin:fs|read_text_file", {{"path", "docs/keep"}}},
      {"plugin:fs|write_text_file", {{"path", (root_ / "home/u2/x").string()}, {"contents", "x"}}},
      {"plugin:fs|rename", {{"oldPath", outside}, {"newPath", inside}}},  // into the scope
      {"plugin:fs|rename",
       {{"oldPath", (home() / "docs/keep").string()}, {"newPath", outside + "2"}}},  // out
      {"plugin:fs|remove", {{"path", home().string()}, {"recursive", true}}},
      {"plugin:fs|remove", {{"path", home().string() + "/"}, {"recursive", true}}},
      {"plugin:fs|remove", {{"path", (home() / "docs/..").string()}, {"recursive", true}}},
      {"plugin:fs|remove", {{"path", data().string()}, {"recursive", true}}},
      {"plugin:fs|remove", {{"path", data().parent_path().string()}, {"recursive", true}}},
      {"plugin:fs|rename", {{"oldPath", home().string()}, {"newPath", (home() / "docs/home").string()}}},
      {"plugin:fs|mkdir", {{"path", (root_ / "outside/new").string()}}},
      {"plugin:fs|exists", {{"path", outside}}},
  };
  // Any other error, such as a missing file, would not pass: the answer has to begin with one of
  // the two refusal texts.
  for (const auto& [command, args] : refused) {
    const auto answer = call(command, args);
    EXPECT_TRUE(answer.starts_with("error forbidden path") || answer.starts_with("error refusing"))
        << command << " " << args.dump() << " → " << answer;
  }
  // An error answer alone would not show that nothing happened, so the files and folders
  // themselves are looked at too.
  EXPECT_EQ(slurp(outside), "secret");
  EXPECT_TRUE(fs::exists(home() / "docs/keep"));
  EXPECT_TRUE(fs::exists(data()));
  EXPECT_FALSE(fs::exists(inside));
}

TEST_F(ServicesTest, ArgumentsOfTheWrongShapeAreRejected) {
  EXPECT_EQ(call("plugin:fs|exists", Json::array()), "error invalid arguments: expected an object");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", 3}}), "error invalid arguments: missing string `path`");
  EXPECT_EQ(call("plugin:fs|mkdir", {{"path", home().string()}, {"recursive", "yes"}}),
            "error invalid arguments: `recursive` must be a boolean");
  // This command does not hand over the bytes. Its answer has to point to the byte address, and
  // the search accepts that address anywhere in the text.
  EXPECT_TRUE(
      call("plugin:fs|read_file", {{"path", home().string()}}).find("qm://localhost/__bridge/read_file") !=
      std::string::npos);
  // Values of the wrong type deep inside the arguments fail the call, never the host.
  EXPECT_TRUE(call("plugin:dialog|save", {{"filters", {{{"name", 7}, {"extensions", {"zip"}}}}}})
                  .starts_with("error invalid arguments"));
  // The arguments are checked before the platform is asked, so no dialog was recorded.
  EXPECT_EQ(platform_->titles.size(), 0u);
  // A command that is granted but has no handler gets a message of its own, which tells it apart
  // from a refused one.
  EXPECT_EQ(call("plugin:fs|copy_file", {{"path", home().string()}}),
            "error command plugin:fs|copy_file is granted but not provided by this shell");
}

TEST_F(ServicesTest, StatTellsKindAndSizeWithoutFollowingALink) {
  const auto dir = home() / "docs/stat";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "file.json") << std::string(1234, 'x');
  fs::create_symlink(root_ / "outside", dir / "link-out");
  fs::create_symlink(dir / "file.json", dir / "link-in");
  const auto stat = [&](const std::string& name) {
    return call("plugin:fs|stat", {{"path", (dir / name).string()}});
  };
  EXPECT_EQ(stat("file.json"), R"(ok {"isDirectory":false,"isFile":true,"isSymlink":false,"size":1234})");
  // The size of a folder depends on the file system, so the comparison stops just before it.
  EXPECT_TRUE(stat("folder").starts_with(R"(ok {"isDirectory":true,"isFile":false,"isSymlink":false,)"));
  // The target lies inside the scope, so the link passes the check. It is then described as a
  // link, with isFile false although it leads to a file.
  EXPECT_TRUE(stat("link-in").starts_with(R"(ok {"isDirectory":false,"isFile":false,"isSymlink":true)"));
  // A link out of the scope is refused as its target would be: the check resolves links.
  EXPECT_TRUE(stat("link-out").starts_with("error forbidden path")) << stat("link-out");
  // A missing file inside the scope passes the scope check, so the failure comes from the stat
  // itself.
  EXPECT_TRUE(stat("missing").starts_with("error failed to stat")) << stat("missing");
  EXPECT_TRUE(
      call("plugin:fs|stat", {{"path", (root_ / "outside").string()}}).starts_with("error forbidden path"));
}

TEST(AtomicWrite, ReadersSeeTheOldOrTheNewContentNeverAPart) {
  const auto dir = fs::temp_directory_path() / ("qm-atomic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const PathScope scope({dir.string() + "/**"}, {}, {});
  const auto target = (dir / "story.json").string();
  // The two contents differ in letter and in length, 1 MiB against 1 MiB + 4096, so a mixture, a
  // cut file or an overwritten beginning equals neither of them.
  const std::string old_content(1 << 20, 'o');
  const std::string new_content((1 << 20) + 4096, 'n');
  fsops::write_file(scope, target, old_content);
  ::chmod(target.c_str(), 0640);
  std::atomic<bool> done = false;
  std::thread writer([&] {
    // Even rounds write the new content and odd rounds the old one, so each write changes both the
    // bytes and the length. The last round is 39 and leaves the old content.
    for (int i = 0; i < 40; ++i) fsops::write_file(scope, target, i % 2 ? old_content : new_content);
    done = true;
  });
  int reads = 0;
  // Reading goes on while the writer works, and reaches at least ten reads even if the writer
  // finishes first.
  while (!done || reads < 10) {
    const auto seen = slurp(target);
    ASSERT_TRUE(seen == old_content || seen == new_content) << "partial read of " << seen.size() << " bytes";
    ++reads;
  }
  writer.join();
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // replacing keeps the file's permissions
  // A write that fails leaves the target and no temporary file behind.
  EXPECT_THROW(fsops::write_file(scope, (dir / "missing/x").string(), "x"), CommandError);
  // Here the target is itself a folder, while the write before it fails for want of a parent
  // folder. Both have to throw.
  EXPECT_THROW(fsops::write_file(scope, dir.string(), "x"), CommandError);
  // The iterator also returns names that begin with a dot, so a forgotten temporary file would
  // appear in this list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"story.json"});
  fs::remove_all(dir);
}

TEST(RegularFilesOnly, PipesSocketsAndDevicesAreRefusedWithoutWaiting) {
  const auto dir = fs::temp_directory_path() / ("qm-special-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const PathScope scope({dir.string() + "/**"}, {}, {});
  const auto fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer, opening the pipe for reading would wait for ever: refused at once.
  try {
    fsops::read_file(scope, fifo);
    ADD_FAILURE() << "a pipe was read";
  } catch (const CommandError& error) {
    // The text is checked as well as the type, because the file helpers throw CommandError for
    // other failures too, such as a missing parent folder.
    EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
  }
  // Putting a finished temporary file in the target's place would work on a pipe and turn it into
  // a regular file. That is why both the exception and the pipe's survival are checked.
  EXPECT_THROW(fsops::write_file(scope, fifo, "x"), CommandError);
  EXPECT_TRUE(fs::is_fifo(fifo));  // not replaced
  fs::remove_all(dir);
}

TEST(AtomicWrite, TemporaryFilesLeftByAKillAreRemovedWhenTheFileIsWrittenAgainOrAtStartUp) {
  const auto dir = fs::temp_directory_path() / ("qm-stale-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "p/maps");
  const PathScope scope({dir.string() + "/**"}, {}, {});
  auto touch = [](const fs::path& path) { std::ofstream(path) << "partial"; };
  // The names that get swept end in six letters or digits, as "Ab12Cd" does. "notmine" has seven
  // characters and must survive both the write and the sweep.
  touch(dir / "p/.story.json.qm-tmp-Ab12Cd");
  touch(dir / "p/.story.json.qm-tmp-Zz99zz");
  touch(dir / "p/.other.json.qm-tmp-Ab12Cd");  // another file's: left for the start-up sweep
  touch(dir / "p/maps/.m.json.qm-tmp-QQ11qq");
  touch(dir / "p/.story.json.qm-tmp-notmine");  // not a name this program makes
  // Writing a file clears the leftovers of that file only; the ones of other files wait for the
  // sweep of the whole tree.
  fsops::write_file(scope, (dir / "p/story.json").string(), "{}");
  EXPECT_FALSE(fs::exists(dir / "p/.story.json.qm-tmp-Ab12Cd"));
  EXPECT_FALSE(fs::exists(dir / "p/.story.json.qm-tmp-Zz99zz"));
  EXPECT_TRUE(fs::exists(dir / "p/.other.json.qm-tmp-Ab12Cd"));
  // A write in progress keeps its temporary file through a sweep.
  fsops::AtomicWriter writing(scope, (dir / "p/maps/live.json").string());
  writing.append("half");
  // The two are the leftovers of other.json and of maps/.m.json. Those of story.json went with the
  // write above, and neither the open writer's file nor "notmine" is counted.
  EXPECT_EQ(fsops::remove_stale_temporary_files(dir), 2u);
  writing.append(" and half");
  writing.commit();
  EXPECT_EQ(slurp(dir / "p/maps/live.json"), "half and half");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) left.push_back(entry.path().lexically_relative(dir).string());
  std::sort(left.begin(), left.end());
  // The open writer's temporary name is gone after the commit, so only the two written files and
  // the foreign name remain.
  EXPECT_EQ(left,
            (std::vector<std::string>{"p/.story.json.qm-tmp-notmine", "p/maps/live.json", "p/story.json"}));
  fs::remove_all(dir);
}

TEST_F(ServicesTest, BytesCrossTheBridgePathUnderTheSameChecks) {
  std::string bytes(3 * 1024 * 1024, '\0');
  // Since 131 and 251 share no factor, the values run through 0 to 250 in mixed order before they
  // repeat. The content thus holds NUL bytes and bytes above 127, which text handling would
  // damage, and the period of 251 does not line up with power-of-two blocks, so a shifted block
  // would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  // The "&" would end the path parameter early if it were left unescaped, and the é takes two
  // bytes, each escaped on its own.
  const auto path = home() / "docs/a b&c=é.qmpack";
  const std::string query = "?path=" + std::string("") + "%2F" +
                            file_uri(path.string()).substr(8);  // file_uri escapes like encodeURIComponent
  const auto write =
      serve_byte_request(*app_, {"POST", "qm://localhost/__bridge/write_file" + query, bytes}, kMainPage);
  EXPECT_EQ(write.status, 200) << *write.body;
  EXPECT_EQ(slurp(path), bytes);
  const auto read =
      serve_byte_request(*app_, {"GET", "qm://localhost/__bridge/read_file" + query, ""}, kMainPage);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.mime_type, "application/octet-stream");
  EXPECT_TRUE(*read.body == bytes);

  // The status tells the cause: 403 for a caller or path that is not allowed, 405 for the wrong
  // method, 400 for a broken or missing path, 404 for an unknown operation and 500 for failed file
  // work. The scope comes before the file work: /none/missing answers 403, while a missing file
  // inside home answers 500.
  const std::tuple<std::string, std::string, CallerContext, int> refused[] = {
      {"GET", "qm://localhost/__bridge/read_file" + query, {"main", "https://example.com/"}, 403},
      {"GET", "qm://localhost/__bridge/read_file" + query, {"other", "qm://localhost/"}, 403},
      {"GET", "qm://localhost/__bridge/read_file?path=%2Fetc%2Fpasswd", kMainPage, 403},
      {"GET", "qm://localhost/__bridge/read_file?path=relative", kMainPage, 403},
      {"POST", "qm://localhost/__bridge/read_file" + query, kMainPage, 405},
      {"GET", "qm://localhost/__bridge/write_file" + query, kMainPage, 405},
      {"GET", "qm://localhost/__bridge/read_file?path=%2", kMainPage, 400},
      {"GET", "qm://localhost/__bridge/read_file", kMainPage, 400},
      {"GET", "qm://localhost/__bridge/stat" + query, kMainPage, 404},
      {"GET", "qm://localhost/__bridge/read_file?path=%2Fnone%2Fmissing", kMainPage, 403},
      {"GET", "qm://localhost/__bridge/read_file?path=" + file_uri((home() / "nope").string()).substr(7),
       kMainPage, 500},
  };
  for (const auto& [method, uri, caller, status] : refused) {
    const auto response = serve_byte_request(*app_, {method, uri, ""}, caller);
    EXPECT_EQ(response.status, status) << method << " " << uri << " " << *response.body;
    EXPECT_EQ(response.mime_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(response.body->empty());
  }
}

/// A patch body as the page builds it: ops are {kind, first, length}; literals follow in order.
std::string patch_body(const std::vector<std::tuple<int, std::uint64_t, std::uint64_t>>& ops,
                       const std::string& literals) {
  // The layout is the four characters "QMP1", the number of ops in 4 bytes, then 17 bytes per op
  // (kind 1, first 8, length 8), and the literals at the end. A patch with one op is 4 + 4 + 17 =
  // 25 bytes long before its literals.
  std::string body = "QMP1";
  const auto put = [&](std::uint64_t value, int bytes) {
    // The low byte goes first whatever the machine's own order: 18 in 8 bytes is one byte of 18
    // followed by seven zeros.
    for (int i = 0; i < bytes; ++i) body += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(ops.size(), 4);
  for (const auto& [kind, first, length] : ops) {
    body += static_cast<char>(kind);
    put(first, 8);
    put(length, 8);
  }
  return body + literals;
}

// Returns the first header with exactly this name, upper and lower case included. A header that is
// absent gives an empty string, the same as one with an empty value.
std::string header_of(const context::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return {};
}

TEST_F(ServicesTest, PatchesBuildTheNewFileFromTheVersionOnDisk) {
  const auto path = data() / "projects/story.json";
  const std::string query = "?path=" + file_uri(path.string()).substr(7);
  const std::string old_content = "{\n  \"a\": [1, 2, 3],\n  \"b\": \"bbbb\"\n}";
  const auto written = serve_byte_request(
      *app_, {"POST", "qm://localhost/__bridge/write_file" + query, old_content}, kMainPage);
  ASSERT_EQ(written.status, 200) << *written.body;
  const std::string version = header_of(written, kFileVersionHeader);
  ASSERT_FALSE(version.empty());
  const auto read =
      serve_byte_request(*app_, {"GET", "qm://localhost/__bridge/read_file" + query, ""}, kMainPage);
  // A version from a write can serve as the base of a patch without reading the file again,
  // because both answers name the same one.
  EXPECT_EQ(header_of(read, kFileVersionHeader), version);  // the file read is the one written
  EXPECT_EQ(header_of(read, "Content-Length"), std::to_string(old_content.size()));

  // Keep "{\n  \"a\": [1, 2, 3]", replace the rest; copies may repeat and come in any order.
  const auto patched =
      serve_byte_request(*app_,
                         {"POST", "qm://localhost/__bridge/patch_file" + query + "&base=" + version,
                          patch_body({{0, 0, 18}, {1, 0, 9}, {0, 9, 9}, {1, 0, 2}}, ",\n  \"c\": \n}")},
                         kMainPage);
  ASSERT_EQ(patched.status, 200) << *patched.body;
  // Kind 0 copies from the old file and kind 1 takes the next literals. The first 18 bytes end
  // after "[1, 2, 3]", then 9 literal bytes add the new key, the copy of 9 bytes from offset 9
  // repeats the array, and the last 2 literals close the object.
  EXPECT_EQ(slurp(path), "{\n  \"a\": [1, 2, 3],\n  \"c\": [1, 2, 3]\n}");
  const std::string next = header_of(patched, kFileVersionHeader);
  EXPECT_NE(next, version);

  // The old version no longer applies; neither does a malformed or oversized patch. Nothing
  // is written by any of them, and no temporary file stays.
  const std::string after = slurp(path);
  // After the old and the missing base come a wrong signature, a copy one byte past the end, and a
  // length of 2^64 - 1 from offset 5, whose sum wraps round to 4 and would pass a plain "first +
  // length" check. Then an op wants 10 literals where 5 are given, 7 of 9 literals stay unused,
  // kind 7 is unknown, and the op table is cut at 20 of its 25 bytes.
  const std::tuple<std::string, std::string, int> refused[] = {
      {version, patch_body({{0, 0, 4}}, ""), 409},
      {"", patch_body({{0, 0, 4}}, ""), 400},
      {next, "QMP0", 500},
      {next, patch_body({{0, 0, after.size() + 1}}, ""), 500},
      {next, patch_body({{0, 5, std::uint64_t{0} - 1}}, ""), 500},
      {next, patch_body({{1, 0, 10}}, "short"), 500},
      {next, patch_body({{1, 0, 2}}, "left over"), 500},
      {next, patch_body({{7, 0, 1}}, ""), 500},
      {next, patch_body({{0, 0, 1}}, "").substr(0, 20), 500},
  };
  for (const auto& [base, body, status] : refused) {
    const auto response = serve_byte_request(
        *app_,
        {"POST", "qm://localhost/__bridge/patch_file" + query + (base.empty() ? "" : "&base=" + base), body},
        kMainPage);
    EXPECT_EQ(response.status, status) << base << ": " << *response.body;
    // Comparing after each request shows which one touched the file, if any does.
    EXPECT_EQ(slurp(path), after);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"story.json"});
  // A patch is a write: a caller refused writes is refused patches.
  EXPECT_EQ(serve_byte_request(*app_,
                               {"POST", "qm://localhost/__bridge/patch_file" + query + "&base=" + next,
                                patch_body({{0, 0, 1}}, "")},
                               {"main", "https://example.com/"})
                .status,
            403);
}

TEST_F(ServicesTest, PatchesCopyFromAnotherFileIntoANewOne) {
  const auto source = data() / "projects/story.json";
  const auto target = data() / "stage.json";
  const auto query_of = [](const fs::path& path) { return file_uri(path.string()).substr(7); };
  const std::string content = "{\n  \"maps\": [1, 2, 3],\n  \"name\": \"x\"\n}";
  const auto written = serve_byte_request(
      *app_, {"POST", "qm://localhost/__bridge/write_file?path=" + query_of(source), content}, kMainPage);
  ASSERT_EQ(written.status, 200) << *written.body;
  const std::string version = header_of(written, kFileVersionHeader);
  // The base is the version of the source, because the copies are read from there; the target does
  // not exist yet.
  const std::string uri = "qm://localhost/__bridge/patch_file?path=" + query_of(target) + "&base=" + version;
  // The first 19 bytes end just before the "3" of the array. The literals put "42" there, and the
  // last copy goes on at offset 20, after the replaced digit.
  const auto body = patch_body({{0, 0, 19}, {1, 0, 2}, {0, 20, content.size() - 20}}, "42");

  // Refused, and nothing made: a stale base, a source outside the read scope, a write that
  // names a source, an empty source.
  const std::tuple<std::string, std::string, std::string, int> refused[] = {
      {"POST", "qm://localhost/__bridge/patch_file?path=" + query_of(target) + "&base=1-2",
       "&from=" + query_of(source), 409},
      {"POST", uri, "&from=%2Fetc%2Fpasswd", 403},
      {"POST", "qm://localhost/__bridge/write_file?path=" + query_of(target), "&from=" + query_of(source),
       400},
      {"POST", uri, "&from=", 400},
  };
  for (const auto& [method, head, from, status] : refused) {
    const auto response = serve_byte_request(*app_, {method, head + from, body}, kMainPage);
    EXPECT_EQ(response.status, status) << head << from << ": " << *response.body;
    EXPECT_FALSE(fs::exists(target)) << head << from;
  }

  const auto patched =
      serve_byte_request(*app_, {"POST", uri + "&from=" + query_of(source), body}, kMainPage);
  ASSERT_EQ(patched.status, 200) << *patched.body;
  EXPECT_EQ(slurp(target), "{\n  \"maps\": [1, 2, 42],\n  \"name\": \"x\"\n}");
  // The source is only read; the new content goes to the target alone.
  EXPECT_EQ(slurp(source), content);
  EXPECT_FALSE(header_of(patched, kFileVersionHeader).empty());
}

TEST_F(ServicesTest, ReadsComeDeflatedWhenAskedAndLarge) {
  // One file is exactly at the limit of 262144 bytes and the other one byte below it, which pins
  // the rule to "at least" and not "more than".
  const std::string large(kMinDeflatedRead, 'x');
  const std::string small(kMinDeflatedRead - 1, 'y');
  for (const auto& [name, content, deflated] :
       {std::tuple{"large", large, true}, std::tuple{"small", small, false}}) {
    const auto path = home() / "docs" / name;
    const std::string query = "?path=" + file_uri(path.string()).substr(7);
    ASSERT_EQ(
        serve_byte_request(*app_, {"POST", "qm://localhost/__bridge/write_file" + query, content}, kMainPage)
            .status,
        200);
    const auto plain =
        serve_byte_request(*app_, {"GET", "qm://localhost/__bridge/read_file" + query, ""}, kMainPage);
    EXPECT_EQ(*plain.body, content);
    EXPECT_EQ(header_of(plain, kEncodingHeader), "");
    const auto asked = serve_byte_request(
        *app_, {"GET", "qm://localhost/__bridge/read_file" + query + "&encoding=deflate-raw", ""}, kMainPage);
    EXPECT_EQ(asked.status, 200);
    EXPECT_EQ(header_of(asked, kEncodingHeader), deflated ? "deflate-raw" : "") << name;
    // The version belongs to the file and not to the bytes sent, so a deflated answer names the
    // same one as a plain answer.
    EXPECT_EQ(header_of(asked, kFileVersionHeader), header_of(plain, kFileVersionHeader));
    EXPECT_EQ(deflated ? inflate_raw(*asked.body) : *asked.body, content) << name;
    if (deflated) {
      // The two lengths differ: this header gives the file's own 262144 bytes, while
      // Content-Length counts the deflated bytes that are sent.
      EXPECT_EQ(header_of(asked, kLengthHeader), std::to_string(content.size()));
      EXPECT_EQ(header_of(asked, "Content-Length"), std::to_string(asked.body->size()));
      // A run of a single letter shrinks far below the bound of 2621 bytes, so an answer sent
      // without real compression would fail here.
      EXPECT_LT(asked.body->size(), content.size() / 100);
    }
  }
}

TEST_F(ServicesTest, OneRequestCarriesAtMostTheBodyLimit) {
  const auto path = home() / "docs/big.bin";
  const std::string uri = "qm://localhost/__bridge/write_file?path=" + file_uri(path.string()).substr(7);
  const auto at_limit =
      serve_byte_request(*app_, {"POST", uri, std::string(kMaxBridgeRequestBytes, 'x')}, kMainPage);
  EXPECT_EQ(at_limit.status, 200) << *at_limit.body;
  const auto over =
      serve_byte_request(*app_, {"POST", uri, std::string(kMaxBridgeRequestBytes + 1, 'y')}, kMainPage);
  EXPECT_EQ(over.status, 413);
  // The two requests use different letters, so the file shows that the refused body wrote nothing,
  // not even its first part.
  EXPECT_EQ(slurp(path), std::string(kMaxBridgeRequestBytes, 'x'));
  // Staged parts need the streaming handler; their query is checked here all the same.
  const std::tuple<std::string, int> parts[] = {
      {"&part=first", 400},        {"&part=next", 400},          {"&part=next&id=abc", 400},
      {"&part=first&id=abc", 400}, {"&part=middle&id=abc", 400}, {"&part=abort", 400},
  };
  // `part=first` alone is a proper query and is refused because this function takes no staged
  // parts. A later part without an id, a first part with one and the unknown name "middle" are
  // wrong in the query itself; the status is 400 either way.
  for (const auto& [part, status] : parts)
    EXPECT_EQ(serve_byte_request(*app_, {"POST", uri + part, "z"}, kMainPage).status, status) << part;
}

TEST_F(ServicesTest, PathAndAppCommands) {
  // The join of "/a/b/", "../c", "" and "./d/" skips the empty part, lets ".." remove "b" and
  // drops the last slash, which leaves "/a/c/d"; joining nothing gives ".". A trailing slash does
  // not count for dirname, a leading dot starts no extension, and of "b.tar.gz" only ".gz" is the
  // extension.
  const std::tuple<std::string, Json, std::string> cases[] = {
      {"plugin:path|resolve_directory", {{"directory", 15}}, "ok \"" + data().string() + "\""},
      {"plugin:path|resolve_directory", {{"directory", 14}}, "error unknown base directory: 14"},
      // 2^32 + 15 and -2^32 + 15 would be 15 if cut to 32 bits.
      {"plugin:path|resolve_directory",
       {{"directory", 4294967311ULL}},
       "error unknown base directory: 4294967311"},
      {"plugin:path|resolve_directory",
       {{"directory", -4294967281LL}},
       "error unknown base directory: -4294967281"},
      {"plugin:path|join", {{"paths", {"/a/b", "projects", "qm_1_x"}}}, "ok \"/a/b/projects/qm_1_x\""},
      {"plugin:path|join", {{"paths", {"/a/b/", "../c", "", "./d/"}}}, "ok \"/a/c/d\""},
      {"plugin:path|join", {{"paths", Json::array()}}, "ok \".\""},
      {"plugin:path|dirname", {{"path", "/a/b/story.json"}}, "ok \"/a/b\""},
      {"plugin:path|dirname", {{"path", "/a/b/"}}, "ok \"/a\""},
      {"plugin:path|dirname", {{"path", "/a"}}, "ok \"/\""},
      {"plugin:path|dirname", {{"path", "story.json"}}, "ok \".\""},
      {"plugin:path|basename", {{"path", "/a/b.qmpack"}, {"ext", ".qmpack"}}, "ok \"b\""},
      {"plugin:path|extname", {{"path", "/a/.hidden"}}, "ok \"\""},
      {"plugin:path|extname", {{"path", "/a/b.tar.gz"}}, "ok \".gz\""},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, "ok false"},
      {"plugin:app|version", Json::object(), "ok \"0.25.0\""},
      {"plugin:app|name", Json::object(), "ok \"QM Maker\""},
      {"plugin:app|identifier", Json::object(), "ok \"com.qm-maker.app\""},
      {"plugin:app|register_listener", Json::object(),
       "error command plugin:app|register_listener is granted but not provided by this shell"},
  };
  for (const auto& [command, args, expected] : cases)
    EXPECT_EQ(call(command, args), expected) << command << args;
}

TEST_F(ServicesTest, EventsFromThePageReachTheSink) {
  std::vector<std::string> seen;
  app_->set_event_sink(
      [&](const std::string& event, const Json& payload) { seen.push_back(event + payload.dump()); });
  // Each listen gets a new id, counted from 1, even when the event is the same.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "qmpack-open-request"}}), "ok 1");
  EXPECT_EQ(call("plugin:event|listen", {{"event", "qmpack-open-request"}}), "ok 2");
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "qmpack-open-request"}, {"eventId", 1}}), "ok null");
  EXPECT_EQ(call("plugin:event|emit", {{"event", "saved"}, {"payload", {1}}}), "ok null");
  // The target is not the page's own window, yet the call succeeds. Its event must not reach the
  // sink, so the list below holds only "saved".
  EXPECT_EQ(call("plugin:event|emit_to", {{"target", "elsewhere"}, {"event", "lost"}}), "ok null");
  // The payload {1} becomes a JSON array, so its text "[1]" follows the event's name.
  EXPECT_EQ(seen, std::vector<std::string>{"saved[1]"});
}

TEST(ShellOpen, AcceptsOnlyWebMailAndPhoneAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b", true},
      {"http://x.org", true},
      {"mailto:someone@example.com", true},
      {"tel:0123456", true},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://x", false},
      {"ftp://example.com", false},
      {"mailto:", false},
      {"https://ex\nample.com", false},
      {" https://example.com", false},
      {"https:///etc", false},
      {"tel:1", false},
      {"https://a\rb", false},
      {"http://_x", true},
      {"https://example.com/a\tb", false},
      {"https://example.com/\x7f", false},
  };
  // An embedded NUL anywhere: the handler would open the address cut there.
  EXPECT_FALSE(is_openable_url(std::string("https://example.com/ok\0evil", 27)));
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_url(url), openable) << url;
  // A page may send any length; the check must neither recurse per character nor give up.
  const std::string long_path(1 << 20, 'a');
  EXPECT_TRUE(is_openable_url("https://example.com/" + long_path));
  // The forbidden byte comes last, after more than a million good ones, so the check must look at
  // the whole address.
  EXPECT_FALSE(is_openable_url("https://example.com/" + long_path + "\r"));
}

TEST_F(ServicesTest, OpenersLaunchOnlyWhatTheyMay) {
  EXPECT_EQ(call("plugin:shell|open", {{"url", "https://example.com/news"}}), "ok null");
  EXPECT_TRUE(
      call("plugin:shell|open", {{"url", "file:///etc/passwd"}}).starts_with("error refusing to open"));
  EXPECT_TRUE(
      call("plugin:shell|open", {{"url", "javascript:alert(1)"}}).starts_with("error refusing to open"));
  // The script lies inside the permitted home folder, so it is refused for being a file and not
  // for its place.
  std::ofstream(home() / "docs/run-me.sh") << "#!/bin/sh\n";
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", (home() / "docs").string()}}), "ok null");
  EXPECT_TRUE(call("plugin:opener|open_path", {{"path", (home() / "docs/run-me.sh").string()}})
                  .starts_with("error not a folder"));
  // Scope 2 is the home folder only; this application data folder lies outside it.
  EXPECT_TRUE(call("plugin:opener|open_path", {{"path", (data() / "projects").string()}})
                  .starts_with("error forbidden path"));
  // Refused calls must leave no trace here. The web address arrives unchanged, while the folder
  // arrives as a file URI.
  EXPECT_EQ(platform_->opened,
            (std::vector<std::string>{"https://example.com/news", "file://" + (home() / "docs").string()}));
}

TEST_F(ServicesTest, TheSaveDialogAnswersLaterWithThePathOrNull) {
  std::vector<std::string> answers;
  // The answers are collected in a list that outlives the dialog. The fixture's `call` would not
  // do, because it returns before the dialog is closed.
  auto ask = [&] {
    Invoke invoke(
        "plugin:dialog|save",
        {{"title", "Export"}, {"filters", {{{"name", "Zip"}, {"extensions", {"zip"}}}}}},
        [&](Json value) { answers.push_back(value.dump()); },
        [&](std::string error) { answers.push_back(error); });
    app_->dispatch(invoke, kMainPage);
    // The invoke counts as answered once the dialog has taken over its callbacks, although none
    // has run yet: the list is still empty after the first ask. The Invoke object itself is gone
    // when pending_save is called, so the callbacks must not need it.
    EXPECT_TRUE(invoke.answered());
  };
  ask();
  EXPECT_TRUE(answers.empty());
  platform_->pending_save("/home/u/game.zip");
  ask();
  // Closing the dialog without a choice is no error: the page gets null.
  platform_->pending_save(std::nullopt);
  EXPECT_EQ(answers, (std::vector<std::string>{"\"/home/u/game.zip\"", "null"}));
  EXPECT_EQ(call("plugin:dialog|ask", {{"message", "?"}}),
            "error command plugin:dialog|ask is granted but not provided by this shell");
  // The fake platform only notes the exit code, so the test program keeps running.
  EXPECT_EQ(call("plugin:process|exit", {{"code", 3}}), "ok null");
  EXPECT_EQ(platform_->exit_codes, std::vector<int>{3});
}

TEST(SaveDialogNames, ANameTypedWithoutTheFiltersExtensionGetsTheFirst) {
  struct Case {
    std::vector<DialogFilter> filters;
    std::string typed;
    std::string answered;
  };
  const std::vector<DialogFilter> pack = {{"Asset Pack", {"qmpack"}}};
  // An extension of any filter is accepted, not just the first one's, and upper case counts as
  // equal. "forest.zip" under the pack filter keeps its ending and gets ".qmpack" after it. A name
  // that is nothing but ".qmpack" is left alone, and so is every name when a filter allows "*" or
  // there are no filters.
  const std::vector<Case> cases = {
      {pack, "/home/u/forest", "/home/u/forest.qmpack"},
      {pack, "/home/u/Forest.QMPACK", "/home/u/Forest.QMPACK"},
      {pack, "/home/u/forest.zip", "/home/u/forest.zip.qmpack"},
      {pack, "/home/u/.qmpack", "/home/u/.qmpack"},
      {{{"Zip", {"zip"}}, {"Pack", {"qmpack"}}}, "/home/u/game.qmpack", "/home/u/game.qmpack"},
      {{{"Zip", {"zip"}}, {"All", {"*"}}}, "/home/u/notes", "/home/u/notes"},
      {{}, "/home/u/notes", "/home/u/notes"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_filter_extension(c.typed, c.filters), c.answered) << c.typed;
}

TEST(SaveDialogNames, AnExistingFileNamedByTheAddedExtensionIsAskedAbout) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "qm-save-dialog-replace";
  fs::remove_all(root);
  fs::create_directories(root / "folder.qmpack");
  std::ofstream(root / "forest.qmpack") << "pack";
  std::ofstream(root / "typed") << "bytes";
  // fs::exists follows links and answers false for this one, so the case passes only if the link
  // itself is looked at.
  fs::create_symlink(root / "nowhere", root / "dangling.qmpack");
  const std::vector<DialogFilter> pack = {{"Asset Pack", {"qmpack"}}};
  const struct {
    std::string typed;
    bool asked;
  } cases[] = {
      {"forest", true},          // the added extension names a file that exists
      {"new", false},            // nothing there: nothing to replace
      {"forest.qmpack", false},  // typed in full: the dialog asked itself
      {"folder", true},          // a folder of that name is not silently written over either
      {"dangling", true},        // nor a link, even one that leads nowhere
  };
  for (const auto& c : cases) {
    const std::string typed = (root / c.typed).string();
    // Both names are needed: where they are equal, nothing was added and no question is due, even
    // though "forest.qmpack" exists.
    EXPECT_EQ(needs_replace_question(typed, with_filter_extension(typed, pack)), c.asked) << c.typed;
  }
  fs::remove_all(root);
}

TEST_F(ServicesTest, AFilePickedInTheSaveDialogIsWritableOnceWhereverItLies) {
  const auto picked = (root_ / "outside/My Game.zip").string();
  const auto other = (root_ / "outside/other.zip").string();
  const auto query = [](const std::string& path) { return "?path=%2F" + file_uri(path).substr(8); };
  const auto write = [&](const std::string& path, const std::string& bytes) {
    return serve_byte_request(*app_, {"POST", "qm://localhost/__bridge/write_file" + query(path), bytes},
                              kMainPage)
        .status;
  };
  // Opens a save dialog and closes it at once with the given answer. The callbacks do nothing,
  // because only the permission that the choice leaves behind matters here.
  const auto pick = [&](std::optional<std::string> answer) {
    Invoke invoke(
        "plugin:dialog|save", Json::object(), [](Json) {}, [](std::string) {});
    app_->dispatch(invoke, kMainPage);
    platform_->pending_save(std::move(answer));
  };

  EXPECT_EQ(write(picked, "zip"), 403);  // outside the scope until the user picks it
  // A cancelled dialog permits nothing, so the write is still refused.
  pick(std::nullopt);
  EXPECT_EQ(write(picked, "zip"), 403);
  pick(picked);
  // Only the byte write of that one file is widened: not a text write, a read, or a neighbour.
  EXPECT_TRUE(call("plugin:fs|write_text_file", {{"path", picked}, {"contents", "x"}})
                  .starts_with("error forbidden path"));
  EXPECT_EQ(
      serve_byte_request(*app_, {"GET", "qm://localhost/__bridge/read_file" + query(picked), ""}, kMainPage)
          .status,
      403);
  EXPECT_EQ(write(other, "zip"), 403);
  EXPECT_EQ(write(picked, "PK archive"), 200);
  EXPECT_EQ(slurp(picked), "PK archive");
  EXPECT_EQ(write(picked, "again"), 403);  // once
  EXPECT_EQ(slurp(picked), "PK archive");

  // The same file reached through "..", and a pick inside the scope that leaves nothing behind.
  pick(picked);
  // The path is spelled differently from the picked one, so comparing the two texts as they stand
  // would refuse this write.
  EXPECT_EQ(write((root_ / "outside/../outside/My Game.zip").string(), "second"), 200);
  EXPECT_EQ(slurp(picked), "second");
  const auto inside = (home() / "docs/game.zip").string();
  pick(inside);
  EXPECT_EQ(write(inside, "home"), 200);
  // Home is writable without any pick, so the second write succeeds here, while outside the scope
  // it was refused.
  EXPECT_EQ(write(inside, "home again"), 200);

  // Only the most recent picks are kept.
  for (std::size_t i = 0; i <= SaveChoices::kKept; ++i)
    pick((root_ / ("outside/" + std::to_string(i))).string());
  // The loop makes kKept + 1 picks, from 0 to kKept, so exactly the oldest one is pushed out and
  // the newest still works.
  EXPECT_EQ(write((root_ / "outside/0").string(), "old"), 403);
  EXPECT_EQ(write((root_ / ("outside/" + std::to_string(SaveChoices::kKept))).string(), "new"), 200);
}

TEST(FileUris, EscapeEverythingButUnreservedBytes) {
  // The é is two bytes in UTF-8 and becomes "%C3%A9". The "#" has to be escaped, or the rest of
  // the name would read as a fragment.
  EXPECT_EQ(file_uri("/home/u/My Games/é#1"), "file:///home/u/My%20Games/%C3%A9%231");
  EXPECT_EQ(percent_decode("%2Fhome%2Fu%2FMy%20Games%2F%C3%A9%231"), "/home/u/My Games/é#1");
  // A "%" needs two hex digits after it. With none, with one or with other characters there is no
  // result at all, rather than the text left as it was.
  for (const char* bad : {"%", "%2", "%zz", "a%g1"}) EXPECT_FALSE(percent_decode(bad)) << bad;
}

}  // namespace
}  // namespace qm::shell
