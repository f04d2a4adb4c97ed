#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/poisoning_mutex.h"

namespace qm::host {

inline constexpr const char* kPendingQueuePoisoned = "pending qmpack queue poisoned";

/// The asset-pack paths of this launch's command line, waiting for the page to take them.
class PendingQmpackPaths {
 public:
  /// Appends copies of `paths` in order. Fatal "pending qmpack queue poisoned" when poisoned.
  void append(std::span<const std::string> paths);
  /// Takes the whole list out, leaving it empty. Fatal when poisoned.
  std::vector<std::string> take();

  /// Runs `body` while holding the lock (for callers that must see the list under the lock).
  template <class Body>
  void with_locked(Body&& body) {
    auto guard = paths_->lock(kPendingQueuePoisoned);
    body(*guard);
  }

 private:
  // Held through a pointer so the managed state stays movable.
  std::shared_ptr<PoisoningMutex<std::vector<std::string>>> paths_ =
      std::make_shared<PoisoningMutex<std::vector<std::string>>>();
};

}  // namespace qm::host
