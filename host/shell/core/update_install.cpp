#include "core/update_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

/// A relative path without "." or ".." components or empty names.
bool is_plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

/// Whether a symbolic link at `entry` pointing to `target` stays inside the tree.
bool link_stays_inside(std::string_view entry, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  long depth = 0;
  for (char c : entry) depth += c == '/';
  std::string_view rest = target;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

std::string archive_problem(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

std::optional<std::string> unpack(const fs::path& package, const fs::path& target) {
  ReadArchive in(archive_read_new(), archive_read_free);
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_zstd(in.get());
  if (archive_read_open_filename(in.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
    return "cannot open the update package: " + archive_problem(in.get());
  WriteArchive out(archive_write_disk_new(), archive_write_free);
  // No ARCHIVE_EXTRACT_PERM (set-user-id bits and owners are not restored); links are never followed.
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::uintmax_t total = 0;
  bool has_marker = false;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return "the update package is damaged: " + archive_problem(in.get());
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    while (name.starts_with("./")) name.erase(0, 2);
    while (name.ends_with('/')) name.pop_back();
    if (name.empty() || name == ".") continue;
    if (!is_plain_relative(name)) return "the update package holds a path outside its tree: " + name;
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry)) return "the update package holds a hard link: " + name;
    if (type == AE_IFLNK) {
      const char* link = archive_entry_symlink(entry);
      if (!link || !link_stays_inside(name, link))
        return "the update package holds a link that leaves its tree: " + name;
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "the update package holds something that is not a file or folder: " + name;
    }
    if (type == AE_IFREG) {
      total += static_cast<std::uintmax_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
      if (total > kMaxUnpackedUpdateBytes) return "the update package unpacks to more than the limit";
    }
    if (name == kInstallTreeMarker && type == AE_IFREG) has_marker = true;
    const std::string destination = (target / name).string();
    archive_entry_set_pathname(entry, destination.c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return "cannot unpack " + name + ": " + archive_problem(out.get());
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int read = ARCHIVE_OK;
      while ((read = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK)
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return "cannot unpack " + name + ": " + archive_problem(out.get());
      if (read != ARCHIVE_EOF) return "the update package is damaged: " + archive_problem(in.get());
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return "cannot unpack " + name + ": " + archive_problem(out.get());
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return "cannot unpack: " + archive_problem(out.get());
  if (!has_marker)
    return "the update package is not an install tree (it has no " + std::string(kInstallTreeMarker) + ")";
  return std::nullopt;
}

/// Swaps two folders in one step; where the file system cannot, renames the old one aside and
/// the new one in, putting the old one back when the second rename fails.
std::optional<std::string> swap_in(const fs::path& staged, const fs::path& install_dir) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) == 0)
    return std::nullopt;
  if (errno != EINVAL && errno != ENOSYS)
    return "cannot swap in the new installation: " + std::string(std::strerror(errno));
  const fs::path aside = staged.string() + "-old";
  if (::rename(install_dir.c_str(), aside.c_str()) != 0)
    return "cannot move the old installation aside: " + std::string(std::strerror(errno));
  if (::rename(staged.c_str(), install_dir.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::rename(aside.c_str(), install_dir.c_str());
    return "cannot move the new installation in: " + why;
  }
  std::error_code ignored;
  fs::rename(aside, staged, ignored);
  return std::nullopt;
}

}  // namespace

fs::path running_install_dir() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.parent_path();
}

std::optional<std::string> install_update_package(const fs::path& package, const fs::path& install_dir) {
  std::error_code error;
  const fs::path dir = fs::weakly_canonical(install_dir, error);
  if (error || dir.empty() || !fs::is_directory(dir, error))
    return "cannot install the update: the installation folder " + install_dir.string() + " does not exist";
  if (!fs::is_regular_file(dir / kInstallTreeMarker, error))
    return "cannot install the update: " + dir.string() +
           " was not installed from an update package (a system package? update it with the system's package "
           "manager)";
  const fs::path parent = dir.parent_path();
  if (::access(dir.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK) != 0)
    return "cannot install the update: the installation folder " + dir.string() + " is not writable";
  // Folders a crash left behind from an earlier attempt.
  const std::string prefix = "." + dir.filename().string() + ".qm-update-";
  for (const auto& sibling : fs::directory_iterator(parent, error))
    if (sibling.path().filename().string().starts_with(prefix)) fs::remove_all(sibling.path(), error);
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    return "cannot install the update: cannot make a folder beside " + dir.string() + ": " +
           std::strerror(errno);
  const fs::path staged = pattern;
  fs::permissions(staged, fs::status(dir, error).permissions(), error);
  auto problem = unpack(package, staged);
  if (!problem) problem = swap_in(staged, dir);
  fs::remove_all(staged, error);  // the old tree after a swap, the partial new one after a failure
  if (problem) return "cannot install the update: " + *problem;
  return std::nullopt;
}

}  // namespace qm::shell
