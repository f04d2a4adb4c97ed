#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "core/fs_ops.h"

namespace qm::shell {

/// Writes that arrive as several requests of the byte path, each a bounded part of the file: the
/// first part opens the temporary file and gets an id, later parts name it and are appended in
/// the order they come, the last one commits. A write is tied to its path and to the window that
/// began it. At most `kMaxOpen` are open at once; one left without a part for `kIdle` is dropped
/// (its temporary file removed, the target as it was).
class StagedWrites {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxOpen = 8;
  static constexpr std::chrono::seconds kIdle{60};

  /// A write taken for its next part; given back with `put_back` or dropped.
  struct Taken {
    std::shared_ptr<fsops::AtomicWriter> writer;
    std::string error;  // why nothing was taken
  };

  /// Opens a staged write; answers its id, or empty when `kMaxOpen` are open already.
  std::string open(std::shared_ptr<fsops::AtomicWriter> writer, std::string path, std::string window,
                   Clock::time_point now);
  /// Takes the write out while one part of it is read: an unknown id, another path or window, or a
  /// write whose previous part is still being read, takes nothing.
  Taken take(const std::string& id, const std::string& path, const std::string& window,
             Clock::time_point now);
  /// Gives a taken write back for its next part.
  void put_back(const std::string& id, Clock::time_point now);
  /// Drops the write (taken or not); its temporary file goes once nothing holds it.
  void drop(const std::string& id);
  /// Drops every write idle for longer than `kIdle`.
  void expire(Clock::time_point now);
  std::size_t size() const noexcept { return writes_.size(); }

 private:
  struct Entry {
    std::shared_ptr<fsops::AtomicWriter> writer;
    std::string path;
    std::string window;
    Clock::time_point last;
    bool busy = false;
  };
  std::map<std::string, Entry> writes_;
};

}  // namespace qm::shell
