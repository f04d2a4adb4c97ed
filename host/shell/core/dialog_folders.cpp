/*
 * Lets file dialogs open in the folder last used for the same kind of file. A default path,
 * filters or a page's accept list are reduced to a kind: "image", "audio", a dotted lower-case
 * extension, or empty when nothing fits. That string is the key under which remember stores a
 * folder and start_folder looks it up.
 */
#include "core/dialog_folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

namespace qm::shell {
namespace {

std::string lower(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The formats the desktop shows as pictures or sounds, so that a picture saved as ".png" and an
// input asking for "image/*" share their folder.
constexpr std::array<std::string_view, 11> kImageExtensions{".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp",
                                                            ".svg", ".ico", ".avif", ".tif", ".tiff"};
constexpr std::array<std::string_view, 9> kAudioExtensions{".wav", ".ogg", ".oga",  ".mp3", ".flac",
                                                           ".m4a", ".aac", ".opus", ".weba"};

// MIME types of the files this program reads and writes, with their extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKnownTypes{{
    {"application/x-qmpack", ".qmpack"},
    {"application/zip", ".zip"},
    {"application/json", ".json"},
    {"application/javascript", ".js"},
    {"text/javascript", ".js"},
}};

bool is_one_of(std::string_view value, const auto& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Accepts an extension with or without star and dot: "*.PNG" gives "image", "json" gives ".json",
// and "*" gives no kind.
std::string DialogFolders::kind_of_extension(std::string_view extension) {
  while (!extension.empty() && extension.front() == '*') extension.remove_prefix(1);
  if (extension.empty() || extension == ".") return {};
  std::string dotted = lower(std::string(extension.front() == '.' ? "" : ".") + std::string(extension));
  // The search starts after the leading dot. A remaining wildcard or slash means this is no single
  // extension, as with "*.jp*g".
  if (dotted.find_first_of("*?[/", 1) != std::string::npos) return {};
  if (is_one_of(dotted, kImageExtensions)) return "image";
  if (is_one_of(dotted, kAudioExtensions)) return "audio";
  return dotted;
}

// Three passes set the priority: a picture or sound type anywhere in the list, then the first
// usable extension, then a known MIME type. So ".json, image/png" gives "image", and
// "application/zip, .json" gives ".json".
std::string DialogFolders::kind_of_accepted(const std::vector<std::string>& accepted) {
  for (const auto& entry : accepted) {
    const std::string type = lower(entry);
    if (type.starts_with("image/")) return "image";
    if (type.starts_with("audio/")) return "audio";
  }
  for (const auto& entry : accepted) {
    if (entry.find('/') != std::string::npos) continue;  // a MIME type
    if (auto kind = kind_of_extension(entry); !kind.empty()) return kind;
  }
  for (const auto& entry : accepted) {
    const std::string type = lower(entry);
    for (const auto& [known, extension] : kKnownTypes)
      if (type == known) return std::string(extension);
  }
  return {};
}

std::vector<std::string> DialogFolders::patterns_of(const std::string& kind) {
  // "image", "audio" and the empty kind stand for no single extension and get no pattern.
  if (kind.size() < 2 || kind.front() != '.') return {};
  std::string upper = kind;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // ".json" gives "*.json" and "*.JSON", for dialogs that match case; ".7" has no letters and
  // needs one pattern.
  if (upper == kind) return {"*" + kind};
  return {"*" + kind, "*" + upper};
}

std::string DialogFolders::kind_of(std::string_view default_path, const std::vector<DialogFilter>& filters) {
  const std::string extension = std::filesystem::path(std::string(default_path)).extension().string();
  // A name ending in a bare dot has the extension "." and falls through to the filters.
  if (extension.size() > 1) return kind_of_extension(extension);
  for (const auto& filter : filters)
    for (const auto& entry : filter.extensions)
      if (auto kind = kind_of_extension(entry); !kind.empty()) return kind;
  return {};
}

void DialogFolders::remember(const std::string& kind, std::string_view chosen) {
  const std::filesystem::path path{std::string(chosen)};
  // A relative path would depend on the working directory, so it is ignored and the earlier folder
  // stays.
  if (!path.is_absolute() || !path.has_parent_path()) return;
  folders_[kind] = path.parent_path();
}

std::filesystem::path DialogFolders::start_folder(const std::string& kind,
                                                  const std::filesystem::path& home) const {
  const auto found = folders_.find(kind);
  std::error_code error;
  // The folder may be gone since it was remembered. The error_code form reports that as false
  // instead of throwing, and home is used.
  if (found != folders_.end() && std::filesystem::is_directory(found->second, error)) return found->second;
  return home;
}

}  // namespace qm::shell
