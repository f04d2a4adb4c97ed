/*
 * Keeps a short list of files picked for saving, oldest first. Both methods resolve a path the
 * same way before comparing, so the stored and the requested form can match.
 */
#include "core/save_choices.h"

#include <algorithm>

#include "core/path_scope.h"

namespace qm::shell {

void SaveChoices::remember(std::string_view path) {
  auto resolved = resolve_for_scope(path);
  if (!resolved) return;
  // Picking a file again moves it to the newest place, so it takes one slot and still allows one
  // write.
  std::erase(chosen_, *resolved);
  chosen_.push_back(std::move(*resolved));
  while (chosen_.size() > kKept) chosen_.pop_front();
}

std::optional<std::filesystem::path> SaveChoices::take(std::string_view path) {
  const auto resolved = resolve_for_scope(path);
  if (!resolved) return std::nullopt;
  const auto found = std::find(chosen_.begin(), chosen_.end(), *resolved);
  if (found == chosen_.end()) return std::nullopt;
  chosen_.erase(found);
  return resolved;
}

}  // namespace qm::shell
