#include "core/update_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "core/platform.h"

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

std::optional<std::string> unpack(const fs::path& package, const fs::path& target,
                                  const std::function<bool()>& cancelled) {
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
    if (cancelled && cancelled()) return "the install was cancelled";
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

std::string errno_text() { return std::strerror(errno); }

/// Runs one step that writes to the disk, unless the options' hook refuses it (then it fails
/// like an I/O error). False, with errno set, when it failed.
bool run_step(const InstallOptions& options, const std::string& step, const std::function<bool()>& action) {
  if (options.on_step && !options.on_step(step)) {
    errno = EIO;
    return false;
  }
  return action();
}

/// Writes a file's or folder's data and entries through to the disk.
bool sync_path(const fs::path& path, bool directory) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (directory ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

/// Every regular file and folder of the unpacked tree, then the tree's own folder, written
/// through to the disk: after a power cut the swapped-in tree holds its files' contents, never
/// empty files.
std::optional<std::string> sync_tree(const fs::path& root, const InstallOptions& options) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const auto type = it->symlink_status(error).type();
    if (type != fs::file_type::regular && type != fs::file_type::directory) continue;
    const auto name = it->path().lexically_relative(root).string();
    if (!run_step(options, "sync " + name,
                  [&] { return sync_path(it->path(), type == fs::file_type::directory); }))
      return "cannot write " + name + " to the disk: " + errno_text();
  }
  if (error) return "cannot list the new installation: " + error.message();
  if (!run_step(options, "sync .", [&] { return sync_path(root, true); }))
    return "cannot write the new installation to the disk: " + errno_text();
  return std::nullopt;
}

/// Without an atomic exchange: moves the new tree's entries into the installation folder one by
/// one, the old ones aside, so the folder itself is never missing. A file that both trees hold
/// is replaced in one rename (its old copy kept aside by a hard link), so it is never missing
/// either. Any failure moves everything back.
std::optional<std::string> move_entries(const fs::path& staged, const fs::path& dir,
                                        const InstallOptions& options) {
  const fs::path aside = staged.string() + "-old";
  std::error_code error;
  if (::mkdir(aside.c_str(), 0700) != 0)
    return "cannot make a folder beside the installation: " + errno_text();
  auto names_in = [&](const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder, error)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto new_names = names_in(staged);
  const auto old_names = names_in(dir);
  if (error) return "cannot list the installation: " + error.message();
  enum class Done { moved_aside, moved_in };
  struct Move {
    Done done;
    std::string name;
    bool linked = false;  // the old file was kept aside by a hard link and replaced in place
  };
  std::vector<Move> moves;
  auto is_old = [&](const std::string& name) {
    return std::binary_search(old_names.begin(), old_names.end(), name);
  };
  std::optional<std::string> problem;
  for (const auto& name : new_names) {
    bool linked = false;
    if (is_old(name)) {
      const bool both_files = !fs::is_directory(fs::symlink_status(dir / name, error)) &&
                              !fs::is_directory(fs::symlink_status(staged / name, error));
      const bool ok = run_step(options, "aside " + name, [&] {
        linked = both_files && ::link((dir / name).c_str(), (aside / name).c_str()) == 0;
        return linked || ::rename((dir / name).c_str(), (aside / name).c_str()) == 0;
      });
      if (!ok) {
        problem = "cannot move " + name + " aside: " + errno_text();
        break;
      }
      moves.push_back({Done::moved_aside, name, linked});
    }
    if (!run_step(options, "in " + name,
                  [&] { return ::rename((staged / name).c_str(), (dir / name).c_str()) == 0; })) {
      problem = "cannot move the new " + name + " in: " + errno_text();
      break;
    }
    moves.push_back({Done::moved_in, name, linked});
  }
  for (const auto& name : old_names) {
    if (problem) break;
    if (std::binary_search(new_names.begin(), new_names.end(), name)) continue;
    if (!run_step(options, "aside " + name,
                  [&] { return ::rename((dir / name).c_str(), (aside / name).c_str()) == 0; })) {
      problem = "cannot move " + name + " aside: " + errno_text();
      break;
    }
    moves.push_back({Done::moved_aside, name});
  }
  if (problem) {
    // Back as it was, last move first.
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
      if (move->done == Done::moved_in && !move->linked)
        ::rename((dir / move->name).c_str(), (staged / move->name).c_str());
      else if (move->done == Done::moved_aside)
        ::rename((aside / move->name).c_str(), (dir / move->name).c_str());
    }
  }
  fs::remove_all(aside, error);
  if (problem) return problem;
  // In place already: a folder that cannot be written through is worth a line, not a failure.
  if (!run_step(options, "sync installation", [&] { return sync_path(dir, true); }))
    std::fprintf(stderr, "[updater] cannot write %s to the disk: %s\n", dir.c_str(), errno_text().c_str());
  return std::nullopt;
}

/// Swaps the new tree in: one atomic exchange of the two folders, or entry by entry where the
/// file system cannot exchange. Afterwards `staged` holds the old tree (or nothing).
std::optional<std::string> swap_in(const fs::path& staged, const fs::path& install_dir,
                                   const InstallOptions& options) {
  if (options.atomic_exchange) {
    bool unsupported = false;
    const bool swapped = run_step(options, "exchange", [&] {
      if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) == 0)
        return true;
      unsupported = errno == EINVAL || errno == ENOSYS;
      return false;
    });
    if (!swapped && !unsupported) return "cannot swap in the new installation: " + errno_text();
    if (swapped) return std::nullopt;
  }
  return move_entries(staged, install_dir, options);
}

}  // namespace

fs::path running_install_dir() { return started_executable().parent_path(); }

std::optional<std::string> install_update_package(const fs::path& package, const fs::path& install_dir,
                                                  const InstallOptions& options) {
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
  auto problem = unpack(package, staged, options.cancelled);
  if (!problem) problem = sync_tree(staged, options);
  if (!problem) problem = swap_in(staged, dir, options);
  // The new tree's entry in the parent folder, through to the disk as well.
  if (!problem && !run_step(options, "sync parent", [&] { return sync_path(parent, true); }))
    std::fprintf(stderr, "[updater] cannot write %s to the disk: %s\n", parent.c_str(), errno_text().c_str());
  fs::remove_all(staged, error);  // the old tree after a swap, the partial new one after a failure
  if (problem) return "cannot install the update: " + *problem;
  return std::nullopt;
}

}  // namespace qm::shell
