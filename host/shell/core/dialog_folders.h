#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace qm::shell {

/// The folder each kind of file was last saved to, so the next save dialog for that kind starts
/// there and not in whatever folder the program was started from. A kind is a lower-case file
/// extension with its dot (".zip"). Used on the main thread only; forgotten when the program ends.
class DialogFolders {
 public:
  /// The kind of file a dialog asks for: the extension of its suggested name, else the first
  /// extension of its filters (not "*"); empty when neither says.
  static std::string kind_of(std::string_view default_path, const std::vector<DialogFilter>& filters);
  /// Notes the folder of a path the dialog answered (ignored when the path is not absolute).
  void remember(const std::string& kind, std::string_view chosen);
  /// Where a dialog for the kind starts: the folder last used for it while it still is a folder,
  /// else `home`.
  std::filesystem::path start_folder(const std::string& kind, const std::filesystem::path& home) const;

 private:
  std::map<std::string, std::filesystem::path> folders_;
};

}  // namespace qm::shell
