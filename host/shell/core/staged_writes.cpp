/*
 * Keeps a table of unfinished writes keyed by a random id. A caller gets the id from open, then
 * for each part takes the writer, appends to it and puts it back; the busy mark bars a second part
 * in between. Both open and take sweep out idle entries first, so a stale write neither fills a
 * slot nor gets taken.
 */
#include "core/staged_writes.h"

#include <array>
#include <random>

namespace qm::shell {
namespace {

/// 128 random bits as hex: the page cannot guess another write's id.
std::string random_id() {
  static thread_local std::random_device device;
  std::array<std::uint32_t, 4> words{device(), device(), device(), device()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // Each word gives eight digits, highest first, with leading zeros kept, so an id is 32
  // characters long: 0x2a becomes 0000002a.
  for (const auto word : words)
    for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(word >> shift) & 0xf];
  return id;
}

}  // namespace

std::string StagedWrites::open(std::shared_ptr<fsops::AtomicWriter> writer, std::string path,
                               std::string window, Clock::time_point now) {
  expire(now);
  if (writes_.size() >= kMaxOpen) return {};
  std::string id = random_id();
  writes_[id] = Entry{std::move(writer), std::move(path), std::move(window), now, false};
  return id;
}

StagedWrites::Taken StagedWrites::take(const std::string& id, const std::string& path,
                                       const std::string& window, Clock::time_point now) {
  expire(now);
  const auto found = writes_.find(id);
  if (found == writes_.end() || found->second.path != path || found->second.window != window)
    return {nullptr, "no staged write " + id + " of " + path};
  if (found->second.busy) return {nullptr, "the previous part of staged write " + id + " is still arriving"};
  found->second.busy = true;
  found->second.last = now;
  return {found->second.writer, {}};
}

void StagedWrites::put_back(const std::string& id, Clock::time_point now) {
  const auto found = writes_.find(id);
  if (found == writes_.end()) return;
  found->second.busy = false;
  found->second.last = now;
}

// Erases just the table's share of the writer, so a caller that took it can still commit
// afterwards.
void StagedWrites::drop(const std::string& id) { writes_.erase(id); }

void StagedWrites::expire(Clock::time_point now) {
  for (auto it = writes_.begin(); it != writes_.end();) {
    // A part being read keeps its write: the read itself ends it.
    if (!it->second.busy && now - it->second.last > kIdle)
      it = writes_.erase(it);
    else
      ++it;
  }
}

}  // namespace qm::shell
