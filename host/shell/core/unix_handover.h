#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugins.h"

namespace qm::shell {

/// The data code a hand-over message carries.
inline constexpr std::uint32_t kHandoverDataCode = 1542;
/// The largest hand-over text accepted, NUL included.
inline constexpr std::uint32_t kMaxHandoverText = 1024 * 1024;
/// How long a peer may take to send its frame.
inline constexpr std::chrono::seconds kHandoverIdleTimeout{5};

/// UTF-8 with every ill-formed sequence (each maximal invalid part) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

/// The hand-over text: working directory, "|", the arguments joined with "|", one NUL.
std::string handover_text(std::string_view cwd, const std::vector<std::string>& args);

struct HandoverMessage {
  std::string cwd;
  std::vector<std::string> args;
};
/// Reads a hand-over text up to its first NUL, decodes it with replacement characters and
/// splits it at every "|": the working directory, then the arguments.
HandoverMessage parse_handover_text(std::string_view text);

/// The environment variable through which a restart hands the single-instance lock (the number
/// of an inherited descriptor that holds it) to the next process.
inline constexpr std::string_view kInheritedLockVariable = "QM_MAKER_INSTANCE_LOCK_FD";

/// A frame on the socket: "QMHO", the data code and the text's byte count (both 32-bit
/// little-endian), then the text.
std::string encode_handover_frame(std::uint32_t data_code, std::string_view text);

/// Collects one frame from bytes arriving in pieces.
class HandoverFrameReader {
 public:
  enum class State { incomplete, complete, malformed, oversized };
  /// Takes more bytes; the state after them. Bytes after a complete frame are ignored.
  State feed(std::string_view bytes);
  State state() const noexcept { return state_; }
  std::uint32_t data_code() const noexcept { return data_code_; }
  const std::string& text() const noexcept { return text_; }

 private:
  State state_ = State::incomplete;
  std::string header_;
  std::uint32_t data_code_ = 0;
  std::uint32_t length_ = 0;
  std::string text_;
};

/// Where the lock file and the socket live: `XDG_RUNTIME_DIR` when it is absolute; otherwise a
/// private folder of this user in the cache folder (`$XDG_CACHE_HOME`, or `~/.cache`), named
/// "<identifier>-runtime". Empty (every launch independent) when neither can be had.
std::filesystem::path runtime_dir_from_environment(std::string_view identifier);

/// `dir` made private to this user: created with mode 0700 when missing (its parents too), set
/// to 0700 when it is ours, refused (empty, with one line on standard error) when it is not a
/// folder or another user owns it.
std::filesystem::path private_folder(const std::filesystem::path& dir);

/// Single instance on Linux: an exclusive `flock` on "<runtime dir>/<identifier>-sim" decides
/// the first instance, which listens on the Unix socket "<runtime dir>/<identifier>-sic". A
/// later launch finds the lock taken, connects, sends its working directory and arguments in
/// one frame, waits for the one-byte answer and exits with 0. The lock dies with its process,
/// and a socket left by a crash is replaced, so nothing stale blocks the next start. A restart
/// hands the lock itself to the next process (an inherited descriptor named in
/// `kInheritedLockVariable`), so no launch can start beside the two meanwhile.
class UnixInstanceHandover final : public InstanceHandover {
 public:
  struct Options {
    std::filesystem::path runtime_dir;  // empty: every launch runs as an independent instance
    std::string identifier;             // empty: the configuration's identifier
    /// This launch's arguments, program path first.
    std::vector<std::string> args;
    /// Ends a launch that handed over. The default runs the normal exit path.
    std::function<void(int)> exit_process;
  };
  explicit UnixInstanceHandover(Options options);
  ~UnixInstanceHandover() override;

  void claim_or_hand_over(App& app, SecondInstanceCallback on_second_instance) override;

  /// One descriptor that becomes readable when a hand-over needs attention (-1 when this is not
  /// the first instance); `App::watch_fd` carries it to the event loop.
  int watch_fd() const noexcept { return epoll_fd_; }
  /// Accepts and reads whatever is ready without blocking; calls the callback for each complete
  /// hand-over. Main thread only.
  void on_readable();
  /// Stops listening, removes the socket and releases the lock. Safe to call twice.
  void release();

  bool is_first_instance() const noexcept { return lock_fd_ >= 0; }
  std::filesystem::path lock_path() const;
  std::filesystem::path socket_path() const;

 private:
  struct Connection {
    HandoverFrameReader reader;
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  };
  /// Closes the connections idle for longer than the time-out; each peer is served on its own,
  /// so stalled ones never keep a later launch out for longer than that.
  void drop_idle_connections();
  void close_connection(int fd);
  enum class HandoverResult { taken, not_taken, no_listener };
  HandoverResult hand_over();
  bool listen_socket();
  void stop_listening();
  /// The lock a restarting instance handed to this process, or -1.
  int adopt_inherited_lock();
  void prepare_restart(App::RestartHandoff& handoff);
  void finish_restart(bool started);

  Options options_;
  App* app_ = nullptr;
  SecondInstanceCallback callback_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int epoll_fd_ = -1;
  std::map<int, Connection> connections_;
};

}  // namespace qm::shell
