// The updater plug-in against a loopback HTTPS update service: check, download with progress
// events, signature verification and install into a temporary installation folder.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "context/permission_grant.h"
#include "core/builder.h"
#include "core/update_install.h"
#include "core/update_manifest.h"
#include "core/updater.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

// The caller that call() hands to dispatch for each command in these tests.
const CallerContext kMainPage{"main", "qm://localhost/"};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string instead of
// a failure, which start_server relies on while it polls for a port file that may not exist yet.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's content. The temporary stream is closed at the end of the statement, so the
// bytes can be read by the next one. Parent folders are not created: the caller has to make them
// first.
void spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Goes through the shell, so redirections in the command work. A failed ASSERT is recorded but
// returns from this helper alone; the caller carries on with its next line.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// One archive member. Leaving out the type gives a regular file, so most tables below name just a
// path and its content.
struct Entry {
  std::string name;
  std::string content;  // a file's bytes, or a link's target
  mode_t type = AE_IFREG;
};

/// A .tar.xz package of `entries`, written with the same library the installer reads with.
void write_package(const fs::path& path, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  // Tar with pax headers added where plain ones do not suffice; the xz filter below compresses the
  // whole stream.
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_xz(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    // The program gets the owner's execute bit and other files do not; the first test looks for
    // that bit after the install, so it shows whether modes survive the unpacking.
    archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : e.name == "qm-maker" ? 0755 : 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
    // The size is part of the tar header, so it must be set before archive_write_header. Folders,
    // links and pipes carry no data and get no size.
    if (e.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes the compressor; until then the file is
  // incomplete.
  archive_write_close(a);
  archive_write_free(a);
}

/// Names in a folder, sorted, with the contents of regular files.
std::string tree_of(const fs::path& dir) {
  std::vector<std::string> lines;
  // The iterator does not descend into links to folders, so a link shows up as one line and its
  // target is not walked.
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    const auto name = item.path().lexically_relative(dir).string();
    // The link test comes first because is_regular_file follows links: lib/current would otherwise
    // be listed with the library's content instead of "lib/current -> libqm.so". An empty file
    // gives its name followed by " = ".
    lines.push_back(item.is_symlink()        ? name + " -> " + fs::read_symlink(item.path()).string()
                    : item.is_regular_file() ? name + " = " + slurp(item.path())
                                             : name + "/");
  }
  // Folder iteration has no fixed order; sorting makes two listings comparable as plain text.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The tree of version 0.26.0. The program must stay at index 1, because the tampering test changes
// its content through that index. The old tree's share folder is absent here, so a correct install
// has to make it disappear.
const std::vector<Entry> kNewTree = {
    {std::string(kInstallTreeMarker), ""}, {"qm-maker", "program 0.26.0"},        {"lib", "", AE_IFDIR},
    {"lib/libqm.so", "library 0.26.0"},    {"lib/current", "libqm.so", AE_IFLNK},
};

// Gives each test a temporary root with four parts: service/ for what the server publishes,
// apps/qm-maker for the installation, downloads/ for packages, and the key files. The usual order
// in a test is write_package, publish, make_app, then commands through call(). publish and
// make_app need the keys and the port from SetUp, so neither can run earlier.
class UpdaterFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, so leftovers are removed before the folders are made.
    root_ = fs::temp_directory_path() / ("qm-updater-flow-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(service() / "files");
    fs::create_directories(install() / "share");
    fs::create_directories(root_ / "downloads");
    // The installation as it stands: an install tree of the running version.
    spit(install() / kInstallTreeMarker, "");
    spit(install() / "qm-maker", "program 0.25.0");
    spit(install() / "share/old-only.txt", "gone after the update");
    // The baseline for expect_nothing_changed. A test that alters the installation on purpose has
    // to take it again or rebuild exactly this tree.
    installed_before_ = tree_of(install());
    // A certificate for 127.0.0.1 that only this test trusts, and the signing key.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
        "/CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        (service() / "key.pem").string() + " -out " + (service() / "cert.pem").string() + " 2>/dev/null");
    // -W makes a secret key without a password, so signing in publish runs without a prompt; -f
    // overwrites an existing key file.
    run("minisign -G -W -f -p " + path("update.pub") + " -s " + path("update.sec") + " >/dev/null");
    // Comes last, so that the folder handed to the service already holds its certificate and key.
    start_server();
  }
  void TearDown() override {
    // The guard matters: kill with -1, the initial value, would signal every process this user may
    // signal, and 0 would signal the whole process group. Waiting afterwards reaps the child
    // before its folder is deleted.
    if (server_pid_ > 0) {
      ::kill(server_pid_, SIGTERM);
      ::waitpid(server_pid_, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  fs::path service() const { return root_ / "service"; }
  fs::path install() const { return root_ / "apps/qm-maker"; }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  // Runs the service as a child process and learns its port from what it prints. The child's
  // standard output is redirected into root_/port, and the parent polls that file.
  void start_server() {
    const fs::path port_file = root_ / "port";
    // Both processes continue from here; the child must leave through exec or _exit, or it would
    // go on running the tests as a second copy.
    server_pid_ = ::fork();
    if (server_pid_ == 0) {
      const int out = ::open(port_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      // The script receives the service folder as its single argument. If node cannot be started,
      // the child exits with 127 and the parent notices through the missing port.
      const std::string script = std::string(QM_SHELL_TESTDATA) + "/update_server.mjs";
      ::execlp("node", "node", script.c_str(), service().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits at most 600 times 50 ms, about 30 seconds, and stops as soon as a port has been read.
    for (int i = 0; i < 600 && port_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string text = slurp(port_file);
      // The newline shows that the line was written completely: "41234\n" gives "41234", while a
      // half-written "412" is left for the next round.
      if (text.ends_with('\n')) port_ = text.substr(0, text.size() - 1);
    }
    ASSERT_FALSE(port_.empty()) << "the test update service did not start";
  }
  std::string base() const { return "https://127.0.0.1:" + port_; }

  /// Publishes `package` signed by the test key (or `signed_bytes`, when the signature is to be
  /// over other bytes) under version `version`.
  void publish(const std::string& version, const fs::path& package, const std::string& url_kind = "files",
               const fs::path& signed_file = {}, const std::string& trusted_comment = {}) {
    // The served file has the same name for every package, so each call replaces the previous one,
    // including one a test deleted.
    fs::copy_file(package, service() / "files/package.tar.xz", fs::copy_options::overwrite_existing);
    // Signing another file than the one served gives a well-formed signature that does not fit the
    // download.
    const fs::path to_sign = signed_file.empty() ? package : signed_file;
    // -x names the signature file and -t sets the trusted comment, which the signature covers too.
    // The default comment, such as "qm-maker 0.26.0", carries the version that is later compared
    // with the offer. Quoting keeps tabs and spaces in it intact.
    run("minisign -S -s " + path("update.sec") + " -m " + to_sign.string() + " -x " +
        path("package.minisig") + " -t '" +
        (trusted_comment.empty() ? "qm-maker " + version : trusted_comment) + "' >/dev/null");
    // The package is listed under the running platform's name. No size is given, so tests that
    // need one edit the manifest afterwards; calling publish again would discard such an edit.
    const Json manifest = {{"version", version},
                           {"notes", "Notes of " + version},
                           {"packages",
                            {{std::string(update_platform()),
                              {{"url", base() + "/" + url_kind + "/package.tar.xz"},
                               {"signature", base64_encode(slurp(path("package.minisig")))}}}}}};
    spit(service() / "manifest.json", manifest.dump());
  }

  // Builds the application with an updater pointed at the test service. A second call replaces the
  // application but keeps the events recorded so far.
  void make_app(bool requests_enabled = true, std::function<void(UpdaterOptions&)> tweak = {}) {
    context::AppContext context;
    // The running version. The options below leave current_version unset, yet requests and answers
    // are expected to name 0.25.0.
    context.config.version = "0.25.0";
    context.config.identifier = "com.qm-maker.app";
    context.permission_grant = context::build_permission_grant();
    const std::string pub = slurp(path("update.pub"));
    context.config.plugins = {
        {"updater", {{"endpoints", {base() + "/api/qm-maker/updater"}}, {"pubkey", base64_encode(pub)}}}};
    UpdaterOptions options;
    options.requests_enabled = requests_enabled;
    options.install_dir = install();
    options.download_dir = root_ / "downloads";
    // Trusting this certificate in place of the system's is what lets the client accept the
    // self-signed service.
    options.ca_file = (service() / "cert.pem").string();
    // Runs after the defaults, so a test can override any of them.
    if (tweak) tweak(options);
    // Must precede the build call, which moves the context away.
    auto updater = make_updater_plugin(context, options);
    ASSERT_TRUE(updater.plugin) << updater.error;
    app_ = Builder().build(std::move(context));
    // Records the payloads of the download event in order of arrival; events with other names are
    // dropped.
    app_->set_event_sink([this](const std::string& event, const Json& payload) {
      if (event == kUpdaterDownloadEvent) events_.push_back(payload);
    });
    app_->add_plugin(std::move(updater.plugin));
  }

  /// "ok <json>" or "error <text>" (no worker pool: the work runs inside the call).
  std::string call(const std::string& command) {
    // Stays in place if neither callback has run by the time dispatch returns. Both callbacks
    // write to this local by reference, which works because the answer arrives before the function
    // returns.
    std::string answer = "unanswered";
    Invoke invoke(
        "plugin:updater|" + command, Json::object(), [&](Json value) { answer = "ok " + value.dump(); },
        [&](std::string error) { answer = "error " + error; });
    app_->dispatch(invoke, kMainPage);
    return answer;
  }

  /// The installation is as it was, and nothing was left beside it or in the downloads.
  void expect_nothing_changed() {
    // Compares the installation first, then its parent folder. The expected parent listing is
    // "qm-maker/" followed by the old lines with that prefix, so "share/" becomes
    // "qm-maker/share/". A staging or backup folder left beside the installation would add lines
    // and fail the comparison.
    EXPECT_EQ(tree_of(install()), installed_before_);
    EXPECT_EQ(
        tree_of(install().parent_path()), "qm-maker/\n" + [&] {
          std::string text;
          std::istringstream lines(installed_before_);
          for (std::string line; std::getline(lines, line);) text += "qm-maker/" + line + "\n";
          return text;
        }());
    EXPECT_TRUE(fs::is_empty(root_ / "downloads"));
  }

  fs::path root_;
  // Negative while no service has been started, which TearDown checks.
  pid_t server_pid_ = -1;
  std::string port_;
  std::string installed_before_;
  std::unique_ptr<App> app_;
  // Accumulates over all downloads of a test, so front() belongs to the first one and back() to
  // the latest.
  std::vector<Json> events_;
};

TEST_F(UpdaterFlow, ChecksDownloadsWithProgressVerifiesAndInstallsANewerVersion) {
  write_package(root_ / "new.tar.xz", kNewTree);
  // The package URL starts with /redirect/ while the file lies in files/, so the download has to
  // get there through the service's answer for that path.
  publish("0.26.0", root_ / "new.tar.xz", "redirect");
  make_app();
  // The keys come out in alphabetical order, and "published" is empty because publish writes no
  // such field.
  EXPECT_EQ(call("check"),
            R"(ok {"currentVersion":"0.25.0","notes":"Notes of 0.26.0","published":"","version":"0.26.0"})");
  EXPECT_NE(slurp(service() / "requests.log")
                .find("current_version=0.25.0&platform=" + std::string(update_platform())),
            std::string::npos);

  EXPECT_EQ(call("download_and_install"), "ok null");
  const auto size = fs::file_size(root_ / "new.tar.xz");
  // The least a complete download reports: Started, one Progress and Finished. The loop below
  // depends on it to skip the first and the last entry.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", size}}}}));
  std::uint64_t sum = 0;
  for (std::size_t i = 1; i + 1 < events_.size(); ++i) {
    EXPECT_EQ(events_[i]["event"], "Progress");
    sum += events_[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  // The chunk lengths add up to the file size exactly, so a progress bar fed with them ends at 100
  // percent.
  EXPECT_EQ(sum, size);
  EXPECT_EQ(events_.back()["event"], "Finished");

  // The new tree in place, the old files gone, nothing left beside it or in the downloads.
  EXPECT_EQ(tree_of(install()), std::string(kInstallTreeMarker) +
                                    " = \nlib/\nlib/current -> libqm.so\nlib/libqm.so = library 0.26.0\n"
                                    "qm-maker = program 0.26.0\n");
  EXPECT_EQ(fs::status(install() / "qm-maker").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  std::vector<std::string> beside;
  for (const auto& item : fs::directory_iterator(install().parent_path()))
    beside.push_back(item.path().filename());
  // One name beside the installation means that neither the unpacked copy nor the replaced tree
  // was left there.
  EXPECT_EQ(beside, std::vector<std::string>{"qm-maker"});
  EXPECT_TRUE(fs::is_empty(root_ / "downloads"));
  // The update is used up: installing again needs a new check.
  EXPECT_EQ(call("install"), "error no update to install: check for one first");
}

TEST_F(UpdaterFlow, AnswersNoUpdateForTheSameOrAnOlderVersionAndAsksNothingWhenRequestsAreOff) {
  write_package(root_ / "new.tar.xz", kNewTree);
  make_app();
  EXPECT_EQ(call("check"), "ok null");  // the service answers 204
  // None of these is newer than 0.25.0: a pre-release such as -rc.1 ranks below its release, and
  // build metadata after + does not count in the comparison.
  for (const char* version : {"0.25.0", "0.25.0-rc.1", "0.24.9", "0.25.0+rebuild"}) {
    publish(version, root_ / "new.tar.xz");
    EXPECT_EQ(call("check"), "ok null") << version;
  }
  // Offers that were turned down are not remembered, so there is nothing to download.
  EXPECT_EQ(call("download"), "error no update to download: check for one first");
  // Taken before requests are switched off. The newer version published afterwards would give a
  // different answer and a longer log if the service were still asked.
  const auto requests = slurp(service() / "requests.log");
  make_app(false);
  publish("0.26.0", root_ / "new.tar.xz");
  EXPECT_EQ(call("check"), "ok null");
  EXPECT_EQ(slurp(service() / "requests.log"), requests);  // no request left the program
  expect_nothing_changed();
}

TEST_F(UpdaterFlow, RefusesATamperedPackageAndLeavesTheInstallationAsItWas) {
  write_package(root_ / "new.tar.xz", kNewTree);
  auto tampered = kNewTree;
  tampered[1].content = "program 0.26.0 with something added";
  write_package(root_ / "tampered.tar.xz", tampered);
  // Serves the tampered archive with the signature of the genuine one.
  publish("0.26.0", root_ / "tampered.tar.xz", "files", root_ / "new.tar.xz");
  make_app();
  ASSERT_NE(call("check"), "ok null");
  const auto answer = call("download_and_install");
  EXPECT_EQ(answer, "error update download failed: the package's signature does not match");
  EXPECT_EQ(events_.back()["event"], "Finished");  // the download itself completed
  expect_nothing_changed();
  // The message differs from "no update to install": the offer from the check still stands, but
  // the package that failed verification is not kept as a downloaded one.
  EXPECT_EQ(call("install"), "error no downloaded update to install: download it first");
}

TEST_F(UpdaterFlow, RefusesMalformedServiceAnswersAndDownloadsWithoutWritingAnything) {
  write_package(root_ / "new.tar.xz", kNewTree);
  make_app();
  // Each case pairs a function that puts a bad manifest in place with a fragment of the expected
  // reason. The functions run in the loop below, not here.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { spit(service() / "manifest.json", R"({"version": 26})"); }, "`version` must be a string"},
      {[&] { spit(service() / "manifest.json", R"({"version": "next"})"); }, "not a semantic version"},
      {[&] {
         publish("0.26.0", root_ / "new.tar.xz");
         auto manifest = Json::parse(slurp(service() / "manifest.json"));
         auto& url = manifest["packages"][std::string(update_platform())]["url"];
         // Dropping the five characters of "https" leaves "://127.0.0.1...", so the result is the
         // same URL with http.
         url = "http" + url.get<std::string>().substr(5);
         spit(service() / "manifest.json", manifest.dump());
       },
       "https URL"},
      {[&] { spit(service() / "manifest.json", "<html>maintenance</html>"); }, "not a JSON object"},
  };
  for (const auto& [serve, expected] : cases) {
    serve();
    const auto answer = call("check");
    EXPECT_TRUE(answer.starts_with("error update check failed: ")) << answer;
    EXPECT_NE(answer.find(expected), std::string::npos) << answer;
  }
  // An announced size the package exceeds: the transfer stops at the cap.
  publish("0.26.0", root_ / "new.tar.xz");
  auto manifest = Json::parse(slurp(service() / "manifest.json"));
  // The real package is larger than 100 bytes. The check accepts the figure, since the
  // contradiction shows up only once the bytes arrive.
  manifest["packages"][std::string(update_platform())]["size"] = 100;
  spit(service() / "manifest.json", manifest.dump());
  ASSERT_TRUE(call("check").starts_with("ok {"));
  const auto answer = call("download_and_install");
  EXPECT_NE(answer.find("larger than 100 bytes"), std::string::npos) << answer;
  // A package URL that is not there.
  fs::remove(service() / "files/package.tar.xz");
  publish("0.26.0", root_ / "new.tar.xz");
  // publish has just copied the package back, so it has to be deleted again to make the service
  // answer 404 for a manifest that is otherwise valid.
  fs::remove(service() / "files/package.tar.xz");
  ASSERT_TRUE(call("check").starts_with("ok {"));
  EXPECT_EQ(call("download"), "error update download failed: the download server answered 404");
  expect_nothing_changed();
}

TEST_F(UpdaterFlow, RefusesPackagesThatAreNotASafeInstallTree) {
  // Calls the installer directly, without service or signature, so each refusal comes from the
  // archive's content. The link in lib/up shows how targets are judged: from lib/, the first ".."
  // reaches the top of the tree and the second already leaves it. Apart from the first case, each
  // archive holds the marker, so the other entry is the reason for the refusal.
  const std::pair<std::vector<Entry>, const char*> cases[] = {
      {{{"qm-maker", "program"}}, "is not an install tree"},
      {{{std::string(kInstallTreeMarker), ""}, {"../escaped", "x"}}, "path outside its tree"},
      {{{std::string(kInstallTreeMarker), ""}, {"/tmp/absolute", "x"}}, "path outside its tree"},
      {{{std::string(kInstallTreeMarker), ""}, {"lib/up", "../../..", AE_IFLNK}},
       "link that leaves its tree"},
      {{{std::string(kInstallTreeMarker), ""}, {"passwd", "/etc/passwd", AE_IFLNK}},
       "link that leaves its tree"},
      {{{std::string(kInstallTreeMarker), ""}, {"fifo", "", AE_IFIFO}}, "not a file or folder"},
  };
  for (const auto& [entries, expected] : cases) {
    write_package(root_ / "bad.tar.xz", entries);
    const auto problem = install_update_package(root_ / "bad.tar.xz", install());
    // Stops the test if the package was accepted; the next line dereferences the reason.
    ASSERT_TRUE(problem) << expected;
    EXPECT_NE(problem->find(expected), std::string::npos) << *problem;
    expect_nothing_changed();
  }
  spit(root_ / "garbage.tar.xz", "not an archive at all");
  EXPECT_TRUE(install_update_package(root_ / "garbage.tar.xz", install()));
  expect_nothing_changed();
  // A folder that is not an update-managed install tree (a system package) is never touched.
  write_package(root_ / "new.tar.xz", kNewTree);
  fs::remove(install() / kInstallTreeMarker);
  // The marker was removed on purpose, so the baseline is taken again without it.
  installed_before_ = tree_of(install());
  const auto problem = install_update_package(root_ / "new.tar.xz", install());
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("system's package manager"), std::string::npos) << *problem;
  expect_nothing_changed();
}

TEST_F(UpdaterFlow, ADownloadWithoutAnAnnouncedSizeIsHeldToTheDefaultCap) {
  // A package larger than this run's default cap, announced without a size or with a size of 0.
  std::vector<Entry> large = kNewTree;
  // A fixed seed gives the same bytes in every run.
  std::mt19937 random(50);  // bytes that do not compress
  // 64 KiB of noise stays about that size under xz, well above the cap of 20000 bytes used below;
  // repeated text would shrink beneath it.
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  large.push_back({"share/noise.bin", noise});
  write_package(root_ / "large.tar.xz", large);
  // Guards the premise: with a smaller archive the refusals below would prove nothing.
  ASSERT_GT(fs::file_size(root_ / "large.tar.xz"), 20000u);
  make_app(true, [](UpdaterOptions& options) { options.max_package_bytes = 20000; });
  // The discarded value stands for "no size field" and is never written to the manifest; 0 is
  // written as it is. Both must lead to the same cap.
  for (const Json& size : {Json(0), Json(Json::value_t::discarded)}) {
    publish("0.26.0", root_ / "large.tar.xz");
    auto manifest = Json::parse(slurp(service() / "manifest.json"));
    if (!size.is_discarded()) manifest["packages"][std::string(update_platform())]["size"] = size;
    spit(service() / "manifest.json", manifest.dump());
    ASSERT_TRUE(call("check").starts_with("ok {"));
    const auto answer = call("download_and_install");
    EXPECT_EQ(answer, "error update download failed: the answer is larger than 20000 bytes") << size.dump();
    expect_nothing_changed();
  }
}

// The signature fits the package in every case here; what varies is the trusted comment. The third
// comment has the form minisign writes when none is given, and it carries no version. The
// archive's content plays no part in the decision, which is why one package serves for all of
// them.
TEST_F(UpdaterFlow, RefusesAGenuinelySignedPackageOfAnotherVersionThanTheOneOffered) {
  write_package(root_ / "old.tar.xz", kNewTree);
  make_app();
  const std::pair<const char*, const char*> cases[] = {
      {"qm-maker 0.24.0", "the package is signed as version 0.24.0, the update service offered 0.26.0"},
      {"qm-maker 0.26.0-rc.1",
       "the package is signed as version 0.26.0-rc.1, the update service offered 0.26.0"},
      {"timestamp:1700000000\tfile:old.tar.xz\thashed", "names no version"},
  };
  for (const auto& [comment, expected] : cases) {
    publish("0.26.0", root_ / "old.tar.xz", "files", {}, comment);
    // The check still succeeds: a mismatch between the signed and the offered version is reported
    // by the download.
    ASSERT_TRUE(call("check").starts_with("ok {"));
    const auto answer = call("download_and_install");
    EXPECT_TRUE(answer.starts_with("error update download failed: ")) << answer;
    EXPECT_NE(answer.find(expected), std::string::npos) << comment << " -> " << answer;
    expect_nothing_changed();
  }
  // Signed as offered, with more after the version: installed.
  publish("0.26.0", root_ / "old.tar.xz", "files", {}, "qm-maker 0.26.0 linux");
  ASSERT_TRUE(call("check").starts_with("ok {"));
  EXPECT_EQ(call("download_and_install"), "ok null");
}

TEST(SignedVersion, MustBeTheOfferedVersionAndNewerThanTheRunningOne) {
  const SemVer running = *parse_semver("0.25.0");
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"qm-maker 0.26.0", "0.26.0", nullptr},
      {"qm-maker 0.26.0\tsigned on the build machine", "0.26.0", nullptr},
      {"qm-maker 0.26.0+rebuild", "0.26.0", "signed as version 0.26.0+rebuild"},
      {"qm-maker  0.26.0", "0.26.0", "signed as version , the update service"},
      {"QM-Maker 0.26.0", "0.26.0", "names no version"},
      {"", "0.26.0", "names no version"},
      {"qm-maker 0.24.0", "0.24.0", "is not newer than this one"},
      {"qm-maker 0.25.0", "0.25.0", "is not newer than this one"},
      {"qm-maker next", "next", "which is not a version"},
  };
  for (const auto& [comment, offered, expected] : cases) {
    const auto problem = signed_version_problem(comment, offered, running);
    if (!expected) {
      EXPECT_EQ(problem, std::nullopt) << comment;
      continue;
    }
    ASSERT_TRUE(problem) << comment;
    EXPECT_NE(problem->find(expected), std::string::npos) << comment << " -> " << *problem;
  }
}

// Sets up four kinds of neighbours in the download folder: an unlocked package folder, a locked
// one, a foreign file and a link with a matching name. Start-up may remove the first and nothing
// else.
TEST_F(UpdaterFlow, KeepsPackagesInItsOwnFolderAndRemovesTheOnesAStoppedProgramLeft) {
  const fs::path downloads = root_ / "downloads";
  fs::create_directories(downloads / "qm-maker-update-stale1");
  spit(downloads / "qm-maker-update-stale1/package", "left by a killed program");
  fs::create_directories(downloads / "qm-maker-update-held");
  // A flock lock belongs to the open file, not to the process, so this descriptor can play another
  // instance within the same process. O_CLOEXEC keeps the programs started by publish from
  // inheriting it and holding the lock longer.
  const int held = ::open((downloads / "qm-maker-update-held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // another instance, downloading right now
  spit(downloads / "notes.txt", "not ours");
  fs::create_directories(root_ / "elsewhere");
  // The name matches the pattern of package folders, but it is a link: it must be left alone, and
  // the folder it points to must survive.
  fs::create_directory_symlink(root_ / "elsewhere", downloads / "qm-maker-update-link");
  write_package(root_ / "new.tar.xz", kNewTree);
  publish("0.26.0", root_ / "new.tar.xz");
  make_app();  // start-up
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(downloads)) found.push_back(item.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"notes.txt", "qm-maker-update-held", "qm-maker-update-link"}));
  // A downloaded package waits in a folder of its own, which no other start-up takes away.
  ASSERT_TRUE(call("check").starts_with("ok {"));
  // Creates a locked folder that stays until the update is installed or the application ends.
  ASSERT_EQ(call("download"), "ok null");
  ::close(held);
  fs::remove(downloads / "qm-maker-update-link");
  // The count is 1, not 2, because the folder of the download above is still locked by the running
  // application.
  EXPECT_EQ(remove_stale_update_downloads(downloads), 1u);  // the other instance's, now let go
  const auto kept = names();
  // Sorted, "notes.txt" comes first, so index 1 is the package folder whose name the next line
  // checks.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[1].starts_with("qm-maker-update-")) << kept[1];
  EXPECT_EQ(fs::file_size(downloads / kept[1] / "package"), fs::file_size(root_ / "new.tar.xz"));
  app_.reset();  // the program ends without installing: its package goes
  EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(fs::is_directory(root_ / "elsewhere"));
}

TEST_F(UpdaterFlow, ADownloadRunningWhenTheLoopEndsIsCancelledAndTheCancelCommandStopsOne) {
  write_package(root_ / "new.tar.xz", kNewTree);
  publish("0.26.0", root_ / "new.tar.xz");
  make_app();
  EXPECT_EQ(call("cancel"), "ok false");  // nothing runs
  ASSERT_TRUE(call("check").starts_with("ok {"));
  // Without a worker pool a download would finish inside call(), leaving no moment to interrupt
  // it. Shutting down first shows the same rule from the other side: a download started afterwards
  // is cancelled too.
  app_->shutdown();
  EXPECT_EQ(call("download_and_install"), "error update download failed: the download was cancelled");
  expect_nothing_changed();
}

TEST_F(UpdaterFlow, WritesTheNewTreeThroughToTheDiskBeforeTheSwapAndItsParentAfter) {
  write_package(root_ / "new.tar.xz", kNewTree);
  std::vector<std::string> steps;
  InstallOptions options;
  // The installer names each step to this function and goes on when it returns true; returning
  // false makes the step count as failed.
  options.on_step = [&](const std::string& step) {
    steps.push_back(step);
    return true;
  };
  ASSERT_EQ(install_update_package(root_ / "new.tar.xz", install(), options), std::nullopt);
  // Gives the step's position, or the number of steps when it did not occur.
  const auto at = [&](const std::string& step) {
    return std::find(steps.begin(), steps.end(), step) - steps.begin();
  };
  const auto exchange = at("exchange");
  // Makes sure the exchange took place at all, since a missing step would be reported as the
  // position past the end.
  ASSERT_LT(exchange, static_cast<long>(steps.size()));
  // Covers the regular files, the lib folder and the top of the tree itself, which is named ".".
  for (const char* synced : {".qm-maker-install-tree", "qm-maker", "lib", "lib/libqm.so", "."})
    EXPECT_LT(at(std::string("sync ") + synced), exchange) << synced;
  EXPECT_GT(at("sync parent"), exchange);
  // A file that cannot be written through stops the install before anything moves.
  write_package(root_ / "new.tar.xz", kNewTree);
  // The first install has replaced the old tree. Rebuilding it with the same content as in SetUp
  // keeps installed_before_ valid for the final comparison.
  fs::remove_all(install());
  fs::create_directories(install() / "share");
  spit(install() / kInstallTreeMarker, "");
  spit(install() / "qm-maker", "program 0.25.0");
  spit(install() / "share/old-only.txt", "gone after the update");
  // Fails a single write-through, in the middle of the tree, and lets the other steps pass.
  options.on_step = [](const std::string& step) { return step != "sync lib/libqm.so"; };
  const auto problem = install_update_package(root_ / "new.tar.xz", install(), options);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("cannot write lib/libqm.so to the disk"), std::string::npos) << *problem;
  expect_nothing_changed();
}

TEST_F(UpdaterFlow, WithoutAnAtomicExchangeTheFolderIsNeverMissingAndAFailureMovesEverythingBack) {
  write_package(root_ / "new.tar.xz", kNewTree);
  // Must produce the same tree as SetUp, because the comparisons below still use the baseline
  // taken there.
  const auto reinstall_old = [&] {
    fs::remove_all(install());
    fs::create_directories(install() / "share");
    spit(install() / kInstallTreeMarker, "");
    spit(install() / "qm-maker", "program 0.25.0");
    spit(install() / "share/old-only.txt", "gone after the update");
  };
  // Every step of the way the folder, its marker and the program are there.
  std::vector<std::string> moves;
  InstallOptions options;
  // Forces the entry-by-entry path even where the system could exchange two folders in one step.
  options.atomic_exchange = false;
  options.on_step = [&](const std::string& step) {
    // These expectations run at every reported step, so a moment without marker or program is
    // noticed even if the final tree is right.
    EXPECT_TRUE(fs::is_regular_file(install() / kInstallTreeMarker)) << step;
    EXPECT_TRUE(fs::is_regular_file(install() / "qm-maker")) << step;
    if (step.starts_with("aside ") || step.starts_with("in ")) moves.push_back(step);
    return true;
  };
  ASSERT_EQ(install_update_package(root_ / "new.tar.xz", install(), options), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(install() / kInstallTreeMarker));
  EXPECT_EQ(tree_of(install()), std::string(kInstallTreeMarker) +
                                    " = \nlib/\nlib/current -> libqm.so\nlib/libqm.so = library 0.26.0\n"
                                    "qm-maker = program 0.26.0\n");
  std::vector<std::string> beside;
  for (const auto& item : fs::directory_iterator(install().parent_path()))
    beside.push_back(item.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"qm-maker"});
  // Also fixes the rounds of the loop below, in which failing runs from 0 to 5.
  ASSERT_EQ(moves.size(), 6u);
  // A failure at any move puts the old installation back as it was.
  for (std::size_t failing = 0; failing < moves.size(); ++failing) {
    reinstall_old();
    // Replaces the recording function, so moves keeps its content while the loop reads from it.
    // Each round starts from the same two trees and therefore meets the same step names; the
    // chosen one is refused.
    options.on_step = [&](const std::string& step) {
      EXPECT_TRUE(fs::is_directory(install())) << step;
      return step != moves[failing];
    };
    const auto problem = install_update_package(root_ / "new.tar.xz", install(), options);
    ASSERT_TRUE(problem) << moves[failing];
    EXPECT_EQ(tree_of(install()), installed_before_) << moves[failing];
    expect_nothing_changed();
  }
}

}  // namespace
}  // namespace qm::shell
