/*
 * Appends to and drains one list under a lock, so an entry is handed out once.
 */
#include "lib/pending_qmpack_paths.h"

namespace qm::host {

void PendingQmpackPaths::append(std::span<const std::string> paths) {
  auto guard = paths_->lock(kPendingQueuePoisoned);
  guard->reserve(guard->size() + paths.size());
  guard->insert(guard->end(), paths.begin(), paths.end());
}

std::vector<std::string> PendingQmpackPaths::take() {
  auto guard = paths_->lock(kPendingQueuePoisoned);
  std::vector<std::string> taken;
  // Swapping empties the list without copying strings.
  taken.swap(*guard);
  return taken;
}

}  // namespace qm::host
