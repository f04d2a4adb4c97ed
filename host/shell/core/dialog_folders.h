#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace qm::shell {

/// The folder each kind of file was last saved to or opened from, so the next save or open dialog
/// for that kind starts there and not in whatever folder the program was started from. A kind is
/// "image" or "audio" for pictures and sounds of any format, else a lower-case file extension with
/// its dot (".zip"). Used on the main thread only; forgotten when the program ends.
class DialogFolders {
 public:
  /// The kind of file a dialog asks for: the extension of its suggested name, else the first
  /// extension of its filters (not "*"); empty when neither says.
  static std::string kind_of(std::string_view default_path, const std::vector<DialogFilter>& filters);
  /// The kind of file a page's file input asks for, from what it accepts: MIME types ("image/png",
  /// "audio/*") and name patterns ("*.qmpack", ".qmpack"). A picture or sound type gives its family,
  /// else the first extension, else the first MIME type of a file this program reads or writes
  /// ("application/x-qmpack": the web view passes no extension it knows no type for); empty when
  /// it accepts anything.
  static std::string kind_of_accepted(const std::vector<std::string>& accepted);
  /// Name patterns for a file of the kind, both cases ("*.qmpack", "*.QMPACK"): the toolkit may
  /// know no MIME type for an extension of this program's own; none for a family or no kind.
  static std::vector<std::string> patterns_of(const std::string& kind);
  /// The kind of a file extension given with or without its dot: its family for the formats of
  /// pictures and sounds, else the extension in lower case with its dot; empty for none.
  static std::string kind_of_extension(std::string_view extension);
  /// Notes the folder of a path the dialog answered (ignored when the path is not absolute).
  void remember(const std::string& kind, std::string_view chosen);
  /// Where a dialog for the kind starts: the folder last used for it while it still is a folder,
  /// else `home`.
  std::filesystem::path start_folder(const std::string& kind, const std::filesystem::path& home) const;

 private:
  std::map<std::string, std::filesystem::path> folders_;
};

}  // namespace qm::shell
