/*
 * Lets one instance run per identifier and passes a later launch's folder and arguments to it. A
 * file lock decides who is the running instance; the holder listens on a Unix socket, and a launch
 * that finds the lock taken connects, sends one frame and waits for a one-byte answer. On the
 * listening side, epoll wakes on_readable, which feeds each connection's reader until a frame is
 * whole and then runs the callback. A restart stops the listener first and hands the open lock
 * descriptor to the next process, so the lock is never free in between.
 */
#include "core/unix_handover.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm::shell {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFrameMagic = "QMHO";
// Four bytes of magic, four of data code and four of text length.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMaxConnections = 64;
constexpr int kAnswerTimeoutSeconds = 5;

// Lowest byte first, whatever the machine's own order: 0x0102 is written as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads the lowest-first order of put_u32 by starting at the highest byte. The input must hold at
// least four bytes.
std::uint32_t get_u32(std::string_view in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(in[static_cast<std::size_t>(i)]);
  return value;
}

// Fails on an empty path or one that leaves no room for the closing NUL, since a cut path would
// name a different socket.
bool unix_address(const fs::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Empty when the folder can't be read or its name is not valid UTF-8: the receiver decodes lossily
// and would otherwise get a path that does not exist.
std::string current_dir_text() {
  std::error_code error;
  const auto cwd = fs::current_path(error);
  if (error) return {};
  const std::string text = cwd.string();
  return decode_utf8_lossy(text) == text ? text : std::string();
}

}  // namespace

// Copies valid UTF-8 unchanged and puts U+FFFD in place of each broken piece. For example, E2 82
// 41 starts a three-byte character that breaks off at 41, so the result is one U+FFFD followed by
// "A".
std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = at(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The narrower ranges set below for E0, ED, F0 and F4 shut out overlong forms, surrogates and
    // values above U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // No valid sequence starts with 80 to C1 or F5 to FF, so such a byte is replaced by itself.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a broken sequence is replaced once, as a whole.
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const std::uint8_t next = at(i + taken);
      const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (taken == length)
      out.append(bytes.substr(i, length));
    else
      out += kReplacement;
    // At least the lead byte is consumed, so the loop moves on; the byte that broke a sequence is
    // looked at again as a possible lead.
    i += taken;
  }
  return out;
}

// Folder "/home/u" with arguments "a" and "b" becomes "/home/u|a|b" and a closing NUL.
std::string handover_text(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text(cwd);
  for (const auto& arg : args) {
    text += '|';
    text += arg;
  }
  text += '\0';
  return text;
}

// The first piece is the folder and the rest are arguments. Text after the first NUL is ignored,
// and text without a NUL is used whole. Adjacent bars give an empty argument, and an empty text
// gives an empty folder and no arguments.
HandoverMessage parse_handover_text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const std::string decoded = decode_utf8_lossy(text);
  HandoverMessage message;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const auto bar = decoded.find('|', start);
    std::string piece = decoded.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first)
      message.cwd = std::move(piece);
    else
      message.args.push_back(std::move(piece));
    first = false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return message;
}

// Magic, code, length, then the text: five bytes of text make a frame of 17 bytes. The length
// counts the closing NUL when the text has one.
std::string encode_handover_frame(std::uint32_t data_code, std::string_view text) {
  std::string frame(kFrameMagic);
  put_u32(frame, data_code);
  put_u32(frame, static_cast<std::uint32_t>(text.size()));
  frame.append(text);
  return frame;
}

// Accepts the frame in pieces of any size, filling the header first and then the text. Once the
// state is complete, malformed or oversized, further bytes are ignored and the state stays.
HandoverFrameReader::State HandoverFrameReader::feed(std::string_view bytes) {
  while (!bytes.empty() && state_ == State::incomplete) {
    if (header_.size() < kHeaderBytes) {
      const auto take = std::min(kHeaderBytes - header_.size(), bytes.size());
      header_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (header_.size() < kHeaderBytes) break;
      if (std::string_view(header_).substr(0, 4) != kFrameMagic) {
        state_ = State::malformed;
        break;
      }
      data_code_ = get_u32(std::string_view(header_).substr(4));
      length_ = get_u32(std::string_view(header_).substr(8));
      // Checked before the reserve below, so a length announced by the peer cannot cause a huge
      // allocation.
      if (length_ > kMaxHandoverText) {
        state_ = State::oversized;
        break;
      }
      text_.reserve(length_);
    }
    const auto take = std::min<std::size_t>(length_ - text_.size(), bytes.size());
    text_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (text_.size() == length_) state_ = State::complete;
  }
  if (state_ == State::incomplete && header_.size() == kHeaderBytes && text_.size() == length_)
    state_ = State::complete;  // an empty text completes with its header
  return state_;
}

namespace {

// A variable that is unset, empty or relative counts as missing; a relative path would depend on
// the folder each launch started in.
fs::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path dir(value);
  return dir.is_absolute() ? dir : fs::path();
}

}  // namespace

// Creates the folder, or accepts an existing one once it proves to be a real folder of this user
// with mode 0700. Because lstat does not follow links, a symbolic link in its place is refused.
// Missing parents are created with default permissions; an empty result means failure.
fs::path private_folder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir.parent_path(), error);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "[single-instance] cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return {};
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "[single-instance] refusing %s: not a folder\n", dir.c_str());
    return {};
  }
  if (info.st_uid != ::getuid()) {
    std::fprintf(stderr, "[single-instance] refusing %s: another user owns it\n", dir.c_str());
    return {};
  }
  // An existing folder may be more open, such as 0755, and is narrowed here. The mask includes the
  // set-id and sticky bits, so those are cleared as well.
  if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "[single-instance] cannot make %s private: %s\n", dir.c_str(), std::strerror(errno));
    return {};
  }
  return dir;
}

// Takes XDG_RUNTIME_DIR as it is; otherwise builds a private folder under XDG_CACHE_HOME, or under
// .cache in HOME. With none of them usable the result is empty, and claim_or_hand_over then runs
// without a lock.
fs::path runtime_dir_from_environment(std::string_view identifier) {
  if (auto dir = absolute_env("XDG_RUNTIME_DIR"); !dir.empty()) return dir;
  fs::path cache = absolute_env("XDG_CACHE_HOME");
  if (cache.empty()) {
    const fs::path home = absolute_env("HOME");
    if (home.empty()) return {};
    cache = home / ".cache";
  }
  return private_folder(cache / (std::string(identifier) + "-runtime"));
}

UnixInstanceHandover::UnixInstanceHandover(Options options) : options_(std::move(options)) {
  // A function supplied in the options may return, which is why claim_or_hand_over returns right
  // after calling it.
  if (!options_.exit_process) options_.exit_process = [](int code) { std::exit(code); };
}

UnixInstanceHandover::~UnixInstanceHandover() {
  release();
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

fs::path UnixInstanceHandover::lock_path() const {
  return options_.runtime_dir / (options_.identifier + "-sim");
}
fs::path UnixInstanceHandover::socket_path() const {
  return options_.runtime_dir / (options_.identifier + "-sic");
}

// Ends in one of three ways: this process holds the lock and normally listens, it hands its
// arguments over and exits, or it carries on independently. In the independent case lock_fd_ stays
// -1 and no restart hooks are registered.
void UnixInstanceHandover::claim_or_hand_over(App& app, SecondInstanceCallback on_second_instance) {
  if (options_.identifier.empty()) options_.identifier = app.context().config.identifier;
  if (options_.runtime_dir.empty() || options_.identifier.empty()) {
    std::fputs("[single-instance] no private runtime folder; running as an independent instance\n", stderr);
    return;
  }
  // A lock inherited from a restarting instance comes first: opening the file anew would give a
  // separate open file, whose flock conflicts with the one already held.
  int fd = adopt_inherited_lock();
  if (fd < 0) fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "[single-instance] cannot open %s: %s\n", lock_path().c_str(), std::strerror(errno));
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // Another instance holds the lock. Without its socket (it is still starting, or already
    // closing) this launch runs on its own.
    switch (hand_over()) {
      case HandoverResult::taken:
        options_.exit_process(0);
        return;
      case HandoverResult::not_taken:
        // The running instance got the frame but did not take it: say so, and fail.
        std::fputs("qm-maker: the running instance did not take this launch's arguments\n", stderr);
        options_.exit_process(1);
        return;
      case HandoverResult::no_listener:
        return;
    }
  }
  lock_fd_ = fd;
  app_ = &app;
  callback_ = std::move(on_second_instance);
  // Registered before listening is tried, so the lock also passes to the next process when the
  // socket could not be set up.
  app.on_restart({[this](App::RestartHandoff& handoff) { prepare_restart(handoff); },
                  [this](bool started) { finish_restart(started); }});
  if (!listen_socket()) return;  // keeps the lock: later launches run independently
  app.watch_fd(epoll_fd_, [this] { on_readable(); });
}

// Returns the lock descriptor named in the environment, or -1 when there is none or it fails a
// check. The number must parse completely ("7x" is refused), lie above the standard streams, and
// refer to the same device and inode as the lock file.
int UnixInstanceHandover::adopt_inherited_lock() {
  const std::string name(kInheritedLockVariable);
  const char* value = std::getenv(name.c_str());
  if (!value) return -1;
  const std::string text = value;
  // Only this process takes it: the programs it starts later inherit nothing.
  ::unsetenv(name.c_str());
  int fd = -1;
  const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), fd);
  struct stat held {};
  struct stat named {};
  // A descriptor that is not our lock file is none of ours to touch.
  if (parsed != std::errc{} || end != text.data() + text.size() || fd < 3 || ::fstat(fd, &held) != 0 ||
      ::stat(lock_path().c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    std::fprintf(stderr, "[single-instance] ignoring %s=%s: not the instance lock\n", name.c_str(),
                 text.c_str());
    return -1;
  }
  // The restarting instance holds the lock through the same open file: this succeeds at once.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "[single-instance] the handed-over lock is not held: %s\n", std::strerror(errno));
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// Runs before the next process starts. The socket must be gone by then, because removing it later
// could delete the one the next process has just bound.
void UnixInstanceHandover::prepare_restart(App::RestartHandoff& handoff) {
  // No hand-over can reach this instance any more; the next one listens once it runs.
  stop_listening();
  if (lock_fd_ < 0) return;
  handoff.inherited_fds.push_back(lock_fd_);
  handoff.environment.push_back(std::string(kInheritedLockVariable) + "=" + std::to_string(lock_fd_));
}

// Either gives up this process's copy of the lock or, when the start failed, resumes listening.
void UnixInstanceHandover::finish_restart(bool started) {
  if (lock_fd_ < 0) return;
  if (started) {
    // The next process holds the lock through its own copy of the descriptor: closing ours
    // (never unlocking, which would free it for both) leaves it to that process alone.
    ::close(lock_fd_);
    lock_fd_ = -1;
    return;
  }
  // Still the running instance: listen again.
  if (listen_fd_ < 0) listen_socket();
}

// Needs the lock to be held, since it removes whatever socket file is at the path. On failure
// listen_fd_ is -1 again, so a later call can retry.
bool UnixInstanceHandover::listen_socket() {
  sockaddr_un address;
  if (!unix_address(socket_path(), address)) {
    std::fputs("[single-instance] socket path too long\n", stderr);
    return false;
  }
  ::unlink(address.sun_path);  // left by an instance that crashed; we hold the lock now
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Reused after a failed restart: the application watches this very descriptor, so a new one
  // would go unnoticed.
  epoll_fd_ = epoll_fd_ >= 0 ? epoll_fd_ : ::epoll_create1(EPOLL_CLOEXEC);
  const mode_t old_mask = ::umask(0177);  // the socket file is created 0600
  const bool bound = listen_fd_ >= 0 && epoll_fd_ >= 0 &&
                     ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listen_fd_, 8) == 0;
  ::umask(old_mask);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listen_fd_;
  if (!bound || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &event) != 0) {
    std::fprintf(stderr, "[single-instance] cannot listen on %s: %s\n", address.sun_path,
                 std::strerror(errno));
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  return true;
}

// Sends this launch's frame and waits for the answer. Failing to connect means no_listener; once
// connected, anything short of a fully sent frame and an answer byte means not_taken.
UnixInstanceHandover::HandoverResult UnixInstanceHandover::hand_over() {
  sockaddr_un address;
  if (!unix_address(socket_path(), address)) return HandoverResult::no_listener;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandoverResult::no_listener;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return HandoverResult::no_listener;
  }
  // These limits apply to each blocking call. When one runs out, the call fails and the result is
  // not_taken, so a hung instance cannot hold this launch forever.
  const timeval timeout{kAnswerTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const std::string frame =
      encode_handover_frame(kHandoverDataCode, handover_text(current_dir_text(), options_.args));
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // A send may accept just part of the frame, hence the running offset. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that would end the process.
    const ssize_t put = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  // The running instance answers one byte once it has handled the text; a frame it refused (too
  // large, cut short) or never read gets no answer.
  char answer = 0;
  ssize_t got = 0;
  while ((got = ::recv(fd, &answer, 1, 0)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return sent == frame.size() && got == 1 ? HandoverResult::taken : HandoverResult::not_taken;
}

void UnixInstanceHandover::drop_idle_connections() {
  const auto now = std::chrono::steady_clock::now();
  // Collected first and closed afterwards, because close_connection erases from the map being
  // walked.
  std::vector<int> idle;
  for (const auto& [fd, connection] : connections_)
    if (now - connection.opened > kHandoverIdleTimeout) idle.push_back(fd);
  for (const int fd : idle) {
    std::fputs("[single-instance] refused a hand-over: the peer sent no complete frame within 5 s\n", stderr);
    close_connection(fd);
  }
}

// Handles up to 16 ready descriptors without blocking. The epoll set is level-triggered, so
// whatever is left over makes it readable again.
void UnixInstanceHandover::on_readable() {
  if (epoll_fd_ < 0) return;
  // Must come before epoll_wait: closing connections afterwards could leave events in the batch
  // for descriptors already closed.
  drop_idle_connections();
  epoll_event events[16];
  const int count = ::epoll_wait(epoll_fd_, events, 16, 0);
  for (int i = 0; i < count; ++i) {
    const int fd = events[i].data.fd;
    if (fd == listen_fd_) {
      // One event can stand for several waiting peers, so it accepts until none is left.
      for (;;) {
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) break;
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool same_user =
            ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = client;
        if (!same_user || connections_.size() >= kMaxConnections ||
            ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, client, &event) != 0) {
          std::fprintf(stderr, "[single-instance] refused a hand-over: %s\n",
                       !same_user ? "the peer is another user" : "too many open hand-overs");
          ::close(client);
          continue;
        }
        connections_.emplace(client, Connection{});
      }
      continue;
    }
    auto found = connections_.find(fd);
    if (found == connections_.end()) continue;
    char buffer[16384];
    // The reader lives in the connection, so a frame split over several wake-ups continues where
    // it stopped.
    HandoverFrameReader::State state = found->second.reader.state();
    bool closed = false;
    while (state == HandoverFrameReader::State::incomplete) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;  // nothing more for now
      // Zero bytes means the peer has closed its side. A frame that is already whole has ended the
      // loop before this, so here the text is incomplete.
      if (got == 0) {
        closed = true;
        break;
      }
      state = found->second.reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if (state == HandoverFrameReader::State::complete) {
      const auto& reader = found->second.reader;
      std::optional<HandoverMessage> message;
      if (reader.data_code() == kHandoverDataCode) message = parse_handover_text(reader.text());
      // Handled first, answered after: the sender waits until the callback has run.
      if (message && callback_ && app_) callback_(*app_, message->args, message->cwd);
      const char answer = 1;
      ::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      close_connection(fd);
    } else if (closed || state != HandoverFrameReader::State::incomplete) {
      std::fprintf(stderr, "[single-instance] refused a hand-over: %s\n",
                   state == HandoverFrameReader::State::oversized   ? "its text is over 1 MiB"
                   : state == HandoverFrameReader::State::malformed ? "not a hand-over frame"
                                                                    : "the frame was cut short");
      close_connection(fd);
    }
  }
}

void UnixInstanceHandover::close_connection(int fd) {
  connections_.erase(fd);
  ::close(fd);  // closing also takes it out of the epoll set
}

void UnixInstanceHandover::stop_listening() {
  while (!connections_.empty()) close_connection(connections_.begin()->first);
  // The socket file is removed only if this instance was listening; otherwise the path may belong
  // to another one.
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path().c_str());
  }
}

// The socket goes before the lock. In the other order a new instance could take the lock and bind
// its socket, which this one would then delete. After a successful restart lock_fd_ is -1, so the
// lock now held by the next process is not released here.
void UnixInstanceHandover::release() {
  stop_listening();
  if (lock_fd_ >= 0) {
    ::flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace qm::shell
