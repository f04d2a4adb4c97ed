#include "core/dialog_folders.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qm::shell {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string DialogFolders::kind_of(std::string_view default_path, const std::vector<DialogFilter>& filters) {
  const std::string extension = std::filesystem::path(std::string(default_path)).extension().string();
  if (extension.size() > 1) return lower(extension);
  for (const auto& filter : filters)
    for (const auto& entry : filter.extensions)
      if (!entry.empty() && entry != "*") return lower(entry.front() == '.' ? entry : "." + entry);
  return {};
}

void DialogFolders::remember(const std::string& kind, std::string_view chosen) {
  const std::filesystem::path path{std::string(chosen)};
  if (!path.is_absolute() || !path.has_parent_path()) return;
  folders_[kind] = path.parent_path();
}

std::filesystem::path DialogFolders::start_folder(const std::string& kind,
                                                  const std::filesystem::path& home) const {
  const auto found = folders_.find(kind);
  std::error_code error;
  if (found != folders_.end() && std::filesystem::is_directory(found->second, error)) return found->second;
  return home;
}

}  // namespace qm::shell
