#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::shell {

/// The files the user picked in the save dialog. Each may be written once through the byte
/// path, even where the file scope does not reach (another disk, the system's temporary
/// folder): the user named that file, so the page may put the bytes there. Reads, other
/// commands and other paths are not widened. Used on the main thread only.
class SaveChoices {
 public:
  /// The few most recent picks are kept; an older one is forgotten.
  static constexpr std::size_t kKept = 8;

  /// Notes a path the dialog answered (ignored when it is not absolute).
  void remember(std::string_view path);
  /// The resolved form of `path` when the user picked it (and forgets the pick); else nothing.
  std::optional<std::filesystem::path> take(std::string_view path);

 private:
  std::deque<std::filesystem::path> chosen_;
};

}  // namespace qm::shell
