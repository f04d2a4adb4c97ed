/*
 * Exercises the hand-over from its text and frame format up to real processes sharing one runtime
 * folder. The plain tests feed strings and frames straight to the parsing functions. The process
 * tests let the fixture hold the first instance, fork children that claim the same lock, and judge
 * each child by its exit code and by the messages the callback stored. Nothing runs in the
 * background: the first instance accepts and answers only while a test polls its descriptor and
 * calls on_readable, so a child waiting for an answer depends on the parent's polling loop. The
 * last test works on environment variables and folder modes and needs no instance.
 */
#include "core/unix_handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/builder.h"

namespace qm::shell {
namespace {
namespace fs = std::filesystem;
using State = HandoverFrameReader::State;

// U+FFFD encoded as UTF-8, three bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(HandoverText, KeepsTheTextFormAndSplitsAtEveryBar) {
  const auto text = handover_text("/home/u", {"/opt/qm-maker", "a.qmpack", "x|y"});
  // The explicit length keeps the closing NUL, which a plain C string constructor would drop: 7 +
  // 1 + 13 + 1 + 8 + 1 + 3 characters make 34, and the NUL makes 35.
  EXPECT_EQ(text, std::string("/home/u|/opt/qm-maker|a.qmpack|x|y\0", 35));
  // Joining is not reversible: the single argument "x|y" comes back as "x" and "y". The other rows
  // pin down that text after a NUL is ignored, that a text without a bar is all working directory,
  // and that empty pieces are kept, so "|/opt/qm||" gives an empty directory and three arguments,
  // two of them empty.
  const std::tuple<std::string, std::string, std::vector<std::string>> cases[] = {
      {text, "/home/u", {"/opt/qm-maker", "a.qmpack", "x", "y"}},
      {std::string("/home/u\0|ignored", 16), "/home/u", {}},
      {"no-bar", "no-bar", {}},
      {"|/opt/qm||", "", {"/opt/qm", "", ""}},
      {"/d\xff|/opt/\xe2\x82|caf\xc3\xa9.qmpack",
       "/d" + kReplacement,
       {"/opt/" + kReplacement, "caf\xc3\xa9.qmpack"}},
  };
  for (const auto& [input, cwd, args] : cases) {
    const auto message = parse_handover_text(input);
    EXPECT_EQ(message.cwd, cwd) << input;
    EXPECT_EQ(message.args, args) << input;
  }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidPartOnce) {
  // The number of replacements depends on how far a sequence could still have been valid. E2 82 is
  // a correct start of a three-byte character, so the pair becomes one replacement. C0 can start
  // nothing, and ED A0 and F4 90 break the rules at their second byte, so there each byte is
  // replaced by itself. The split literals stop the hex escape from taking in the following "b".
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"a\x80"
       "b",
       "a" + kReplacement + "b"},
      {"\xe2\x82", kReplacement},                                                       // cut short
      {"\xc0\xaf", kReplacement + kReplacement},                                        // overlong
      {"\xed\xa0\x80", kReplacement + kReplacement + kReplacement},                     // surrogate
      {"\xf4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // past U+10FFFF
      {"\xf0\x9f\x98"
       "x",
       kReplacement + "x"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(decode_utf8_lossy(input), expected);
}

TEST(HandoverFrames, ArriveInPiecesAndRefuseOversizedOrForeignInput) {
  const auto frame = encode_handover_frame(kHandoverDataCode, handover_text("/w", {"/opt/qm", "a.qmpack"}));
  HandoverFrameReader bytewise;
  // Stops one byte short of the frame, so every proper prefix must read as incomplete, whether it
  // ends in the header or in the text.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i)
    ASSERT_EQ(bytewise.feed(frame.substr(i, 1)), State::incomplete);
  // The last byte arrives together with extra ones; the frame completes and the text checked below
  // must not contain the extra bytes.
  EXPECT_EQ(bytewise.feed(frame.substr(frame.size() - 1) + "trailing"), State::complete);
  EXPECT_EQ(bytewise.data_code(), 1542u);
  EXPECT_EQ(parse_handover_text(bytewise.text()).args, (std::vector<std::string>{"/opt/qm", "a.qmpack"}));

  std::string oversized = encode_handover_frame(kHandoverDataCode, "");
  // The length sits at offset 8, after the four-byte mark and the four-byte data code, lowest byte
  // first: 01 00 10 00 is 0x00100001, or 1048577. No text follows, so the refusal must come from
  // the header alone, before any text is collected.
  oversized[8] = 1, oversized[9] = 0, oversized[10] = 0x10, oversized[11] = 0;  // 1 MiB + 1
  HandoverFrameReader too_big;
  EXPECT_EQ(too_big.feed(oversized), State::oversized);
  HandoverFrameReader at_cap;
  // The limit itself is still accepted: exactly 1048576 bytes of text.
  EXPECT_EQ(at_cap.feed(encode_handover_frame(kHandoverDataCode, std::string(kMaxHandoverText, 'a'))),
            State::complete);
  HandoverFrameReader foreign;
  EXPECT_EQ(foreign.feed("GET / HTTP/1.1\r\n"), State::malformed);
  HandoverFrameReader other_code;
  // The reader passes on an unfamiliar data code as a complete frame; deciding what to do with it
  // is left to the caller.
  EXPECT_EQ(other_code.feed(encode_handover_frame(7, "x")), State::complete);
  EXPECT_EQ(other_code.data_code(), 7u);
}

/// A first instance in this process, and second launches in child processes, over a real
/// socket in a private runtime folder.
class HandoverProcesses : public ::testing::Test {
 protected:
  static constexpr const char* kIdentifier = "com.qm-maker.test";

  // The process number in the folder name keeps test runs going on at the same time apart, and
  // clearing the folder first removes what an earlier run with the same number may have left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-handover-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    app_ = Builder().build({});
  }
  // The instance goes first, so that its clean-up still finds the folder with its socket and lock
  // file.
  void TearDown() override {
    first_.reset();
    fs::remove_all(dir_);
  }

  // The exit function uses _exit because it runs in forked children: a normal exit would run the
  // exit handlers copied from the test process.
  UnixInstanceHandover::Options options(std::vector<std::string> args) const {
    return {dir_, kIdentifier, std::move(args), [](int code) { ::_exit(code); }};
  }

  void start_first() {
    first_ = std::make_unique<UnixInstanceHandover>(options({"/opt/qm-maker"}));
    // The callback receives the arguments before the working directory, while HandoverMessage
    // stores the directory first, hence the swapped order.
    first_->claim_or_hand_over(*app_,
                               [this](App&, const std::vector<std::string>& args, const std::string& cwd) {
                                 received_.push_back({cwd, args});
                               });
  }

  /// A second launch in a child process; its exit code (42 when it ran on as an independent
  /// instance). `before` runs in the child first.
  pid_t launch(std::vector<std::string> args, std::function<void()> before = {}) {
    // The child also inherits a copy of first_ and its descriptors. Leaving only through _exit
    // means the copy's destructor never runs there, so it cannot remove the parent's socket. The
    // child opens the lock file anew, and flock treats that as a separate holder, so it conflicts
    // with the parent's lock.
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (before) before();
      // Gives the child a known working directory that differs from the parent's, so a test can
      // tell whose directory was sent.
      if (::chdir((dir_ / "work").c_str()) != 0) ::_exit(3);
      UnixInstanceHandover second(options(std::move(args)));
      auto app = Builder().build({});
      // A successful hand-over ends inside this call with the exit function's code. Code 4 means
      // the launch wrongly received a hand-over itself, and 43 below means it became the first
      // instance.
      second.claim_or_hand_over(
          *app, [](App&, const std::vector<std::string>&, const std::string&) { ::_exit(4); });
      ::_exit(second.is_first_instance() ? 43 : 42);
    }
    return pid;
  }

  /// Serves the first instance's socket until the child ends; the child's exit code.
  int serve_until_exit(pid_t pid) {
    // Waiting for the child with a blocking waitpid would hang, since the child may itself be
    // waiting for the answer that only this loop can produce.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // A child killed by a signal has no exit code and gives -1; one that outlives the deadline
      // is killed, reaped and reported as -2.
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (first_ && first_->watch_fd() >= 0) {
        // The short poll time-out brings the loop back to waitpid regularly even when no hand-over
        // arrives.
        pollfd watch{first_->watch_fd(), POLLIN, 0};
        if (::poll(&watch, 1, 20) > 0) first_->on_readable();
      } else {
        ::usleep(20000);
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -2;
  }

  fs::path dir_;
  std::unique_ptr<App> app_;
  // Declared after app_ so that it is also destroyed before the App it was given.
  std::unique_ptr<UnixInstanceHandover> first_;
  std::vector<HandoverMessage> received_;
};

TEST_F(HandoverProcesses, ASecondLaunchHandsOverItsArgumentsAndExitsWithZero) {
  start_first();
  ASSERT_TRUE(first_->is_first_instance());
  // Claiming the first-instance role registers exactly one descriptor with the app, the one the
  // event loop has to watch.
  ASSERT_EQ(app_->fd_watches().size(), 1u);
  EXPECT_EQ(app_->fd_watches()[0].fd, first_->watch_fd());
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "a.qmpack", "notes.txt", "B.QMPACK"})), 0);
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker"})), 0);
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].cwd, (dir_ / "work").string());
  EXPECT_EQ(received_[0].args,
            (std::vector<std::string>{"/opt/qm-maker", "a.qmpack", "notes.txt", "B.QMPACK"}));
  EXPECT_EQ(received_[1].args, std::vector<std::string>{"/opt/qm-maker"});
}

TEST_F(HandoverProcesses, ALockHeldWithoutASocketGivesAnIndependentInstance) {
  const int lock = ::open((dir_ / (std::string(kIdentifier) + "-sim")).c_str(), O_RDWR | O_CREAT, 0600);
  // The lock belongs to this open of the file, so the child's own attempt fails, and without a
  // socket there is nobody to hand over to. The expected 42 shows that it runs on without the
  // lock; 43 would mean it had got it.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);  // an instance that has not opened its socket yet
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "a.qmpack"})), 42);
  // A socket file nobody listens on behaves the same.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto socket_path = (dir_ / (std::string(kIdentifier) + "-sic")).string();
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding creates the socket file and closing the descriptor does not remove it, which leaves a
  // path where connecting is refused.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "a.qmpack"})), 42);
  ::close(lock);
}

TEST_F(HandoverProcesses, ACrashedInstanceLeavesNothingThatBlocksTheNextStart) {
  // The child takes the first-instance role and dies without cleaning up.
  const pid_t crashed = ::fork();
  if (crashed == 0) {
    UnixInstanceHandover first(options({"/opt/qm-maker"}));
    auto app = Builder().build({});
    // An empty callback will do, as nobody hands over to this child. Its _exit skips the
    // destructor, so the socket file stays, while the kernel drops the lock along with the
    // process.
    first.claim_or_hand_over(*app, {});
    ::_exit(first.is_first_instance() ? 9 : 8);
  }
  // first_ is still empty here, so the loop only sleeps between its checks on the child.
  EXPECT_EQ(serve_until_exit(crashed), 9);
  EXPECT_TRUE(fs::exists(dir_ / (std::string(kIdentifier) + "-sic")));  // its socket file is left
  start_first();
  ASSERT_TRUE(first_->is_first_instance());
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "c.qmpack"})), 0);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "c.qmpack");
}

TEST_F(HandoverProcesses, ARestartHandsTheLockToTheNextProcessAndKeepsItWhenTheStartFails) {
  start_first();
  const auto lock_path = first_->lock_path();
  // Opens the file anew for each probe, so the lock counts as foreign even when this same process
  // holds it. LOCK_NB makes the probe return at once, and closing the descriptor gives back a lock
  // it did obtain.
  const auto lock_is_free = [&] {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  };
  // The next program cannot start: this instance keeps the lock and goes on taking launches.
  const auto failure = app_->restart([](const App::RestartHandoff&) -> std::optional<std::string> {
    return "cannot start /opt/qm-maker/qm-maker: No such file or directory";
  });
  // The starter's error text comes back from restart unchanged; an empty optional stands for
  // success.
  EXPECT_EQ(failure, "cannot start /opt/qm-maker/qm-maker: No such file or directory");
  EXPECT_TRUE(first_->is_first_instance());
  EXPECT_FALSE(lock_is_free());
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "kept.qmpack"})), 0);
  ASSERT_EQ(received_.size(), 1u);

  // The next program starts: it holds the lock from the moment it runs, before this one lets go.
  int ready[2], go[2];
  // One pipe tells the parent that the child has claimed the lock; the other holds the child alive
  // until the parent has finished its checks.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t next = -1;
  const auto started = app_->restart([&](const App::RestartHandoff& handoff) -> std::optional<std::string> {
    EXPECT_FALSE(fs::exists(first_->socket_path()));  // no hand-over reaches the leaving instance
    EXPECT_EQ(handoff.inherited_fds.size(), 1u);
    // A fork without an exec is enough to stand in for the next program: the child shares the open
    // file behind the inherited descriptor, and a flock belongs to that open file rather than to a
    // process.
    next = ::fork();
    if (next == 0) {
      // putenv keeps the pointer instead of copying the text. That works here because the child
      // never leaves this callback, so the strings in its copy of memory outlive their use.
      for (const auto& entry : handoff.environment) ::putenv(const_cast<char*>(entry.c_str()));
      UnixInstanceHandover adopted(options({"/opt/qm-maker"}));
      auto app = Builder().build({});
      adopted.claim_or_hand_over(*app, {});
      const char byte = adopted.is_first_instance() ? 1 : 0;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(6);
      char wait = 0;
      // Blocks until the parent writes, so the lock is certainly still in the child's hands during
      // the parent's checks. The exit code then also demands that the variable is gone, or
      // programs started later would inherit it.
      if (::read(go[0], &wait, 1) != 1) ::_exit(7);
      ::_exit(adopted.is_first_instance() &&
                      std::getenv(std::string(kInheritedLockVariable).c_str()) == nullptr
                  ? 43
                  : 44);
    }
    return std::nullopt;
  });
  EXPECT_EQ(started, std::nullopt);
  // The old instance has given up its descriptor, yet the lock survives, because a flock ends only
  // when the last copy of the descriptor closes or one holder unlocks it explicitly. An explicit
  // unlock here would take it from the child too.
  EXPECT_FALSE(first_->is_first_instance());
  char adopted = 0;
  // Waits until the child has claimed; the checks of the lock and socket below would otherwise
  // race with its start.
  ASSERT_EQ(::read(ready[0], &adopted, 1), 1);
  EXPECT_EQ(adopted, 1);
  EXPECT_FALSE(lock_is_free());                    // held by the next process alone now
  EXPECT_TRUE(fs::exists(first_->socket_path()));  // which listens in its place
  first_.reset();                                  // this instance ends: the lock stays held
  EXPECT_FALSE(lock_is_free());
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(next, &status, 0), next);
  EXPECT_EQ(WEXITSTATUS(status), 43);
  // The child has ended, and with it the last holder of the lock.
  EXPECT_TRUE(lock_is_free());
  for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST_F(HandoverProcesses, AnInheritedDescriptorThatIsNotTheLockIsLeftAlone) {
  const int other = ::open((dir_ / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // Three values that must not be adopted: an open descriptor of a different file, a text that is
  // not a number, and standard output, which is open but is not the lock file either.
  for (const std::string& value : {std::to_string(other), std::string("x"), std::string("1")}) {
    ::setenv(std::string(kInheritedLockVariable).c_str(), value.c_str(), 1);
    start_first();
    EXPECT_TRUE(first_->is_first_instance()) << value;  // its own lock, taken as usual
    // The variable is removed even when its value was rejected.
    EXPECT_EQ(std::getenv(std::string(kInheritedLockVariable).c_str()), nullptr);
    // Releases the lock, so that the next value starts from a free one.
    first_.reset();
  }
  // Comparing the flags shows two things: the descriptor was not closed, and its close-on-exec
  // mark was not cleared as an adoption might do.
  EXPECT_EQ(::fcntl(other, F_GETFD), FD_CLOEXEC);  // still open, untouched
  ::close(other);
}

TEST_F(HandoverProcesses, BadFramesAndOtherUsersAreDroppedAndTheListenerCarriesOn) {
  start_first();
  // Plays both ends in one thread: connecting and sending succeed before the instance accepts,
  // because the kernel queues them. The loop then serves up to 20 rounds of at most 20 ms waiting
  // each. The result is that of recv: 1 for an answer byte, 0 for a connection closed without one,
  // and -1 when nothing has come.
  auto raw_send = [&](const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first_->socket_path().c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    for (int i = 0; i < 20; ++i) {
      pollfd watch{first_->watch_fd(), POLLIN, 0};
      if (::poll(&watch, 1, 20) > 0) first_->on_readable();
    }
    char answer = 0;
    const auto got = ::recv(fd, &answer, 1, MSG_DONTWAIT);
    ::close(fd);
    return got;
  };
  std::string oversized = encode_handover_frame(kHandoverDataCode, "");
  // Byte 10 is the third byte of the length, so 0x20 there means 0x200000, or 2097152 bytes.
  oversized[10] = 0x20;               // 2 MiB announced
  EXPECT_EQ(raw_send(oversized), 0);  // closed without an answer
  EXPECT_EQ(raw_send("not a frame at all"), 0);
  EXPECT_EQ(raw_send(encode_handover_frame(99, handover_text("/w", {"/opt/qm", "x.qmpack"}))),
            1);  // answered, ignored
  EXPECT_TRUE(received_.empty());
  // Only root can switch to another user, so this part is skipped for ordinary accounts.
  if (::getuid() == 0) {
    // Another user cannot reach the socket (0600), nor would its hand-over be taken.
    fs::permissions(dir_, fs::perms::all);
    EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "evil.qmpack"},
                                      [] {
                                        // The group has to change first: once the user is no
                                        // longer root, setgid would be refused.
                                        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(5);
                                      })),
              42);
    EXPECT_TRUE(received_.empty());
  }
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "ok.qmpack"})), 0);
  ASSERT_EQ(received_.size(), 1u);
}

TEST_F(HandoverProcesses, StalledPeersKeepNoLaunchOutAndARefusedFrameFailsTheLaunch) {
  start_first();
  struct stat info {};
  ASSERT_EQ(::stat(first_->socket_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Eight peers that send half a frame and stay open.
  std::vector<int> stalled;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first_->socket_path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Ten bytes end inside the twelve-byte header, halfway through the length, so the reader
    // cannot yet know how much text to expect.
    const std::string half = encode_handover_frame(kHandoverDataCode, "/w|/opt/qm|a.qmpack").substr(0, 10);
    ASSERT_EQ(::send(fd, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    stalled.push_back(fd);
  }
  // The helper allows five seconds, as long as the idle time-out, so serving the stalled peers one
  // after another would miss the deadline.
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", "after.qmpack"})), 0);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args.back(), "after.qmpack");
  // A frame over 1 MiB is refused; the launch says so and fails instead of exiting with 0.
  EXPECT_EQ(serve_until_exit(launch({"/opt/qm-maker", std::string(kMaxHandoverText, 'x') + ".qmpack"})), 1);
  EXPECT_EQ(received_.size(), 1u);
  for (const int fd : stalled) ::close(fd);
}

TEST(RuntimeFolder, WithoutAnAbsoluteXdgRuntimeDirAPrivateFolderOfTheUserIsUsed) {
  const auto root = fs::temp_directory_path() / ("qm-runtime-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "cache");
  // The optional keeps an unset variable apart from one set to an empty text, so that each is
  // restored as it was.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    // The value is copied at once, because the pointer from getenv may no longer hold once setenv
    // changes the variable.
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  // The mask also covers the set-id and sticky bits, so a match with 0700 rules those out too. A
  // missing path gives 0, which fails the comparison.
  auto mode_of = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0u;
  };
  const auto fallback = root / "cache/com.example.app-runtime";

  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  EXPECT_EQ(runtime_dir_from_environment("com.example.app"), root / "run");
  for (const char* relative : {"", "run/relative"}) {
    ::setenv("XDG_RUNTIME_DIR", relative, 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    EXPECT_EQ(runtime_dir_from_environment("com.example.app"), fallback) << relative;
    // The test created only the cache folder, so the folder checked here was made by the call
    // itself.
    EXPECT_EQ(mode_of(fallback), 0700u);
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", (root / "home").c_str(), 1);
  // Neither the home folder nor its .cache exists beforehand, so the missing parents must not stop
  // the call from succeeding.
  EXPECT_EQ(runtime_dir_from_environment("com.example.app"), root / "home/.cache/com.example.app-runtime");
  // Ours but open to others: made private again.
  ::chmod(fallback.c_str(), 0755);
  EXPECT_EQ(private_folder(fallback), fallback);
  EXPECT_EQ(mode_of(fallback), 0700u);
  // Not a folder, or another user's: refused.
  std::ofstream(root / "file") << "x";
  EXPECT_EQ(private_folder(root / "file"), fs::path());
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
    // Root could still change the mode of this folder, so the refusal has to come from comparing
    // the owner.
    EXPECT_EQ(private_folder(fallback), fs::path());
  }
  // The environment belongs to the whole test process, so tests that run later would otherwise see
  // these folders.
  for (const auto& [name, value] : saved)
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qm::shell
